// The input wait and the key readers: what each sysop key does and what the reader
// returns, the caller's cursor sequences, and the wait's time-out on the virtual
// clock with the number of idle passes it takes.
#include "console/key_readers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

using waiting_door::Extended;
using waiting_door::kEnterKey;
using waiting_door::kEscKey;
using waiting_door::WaitingDoorTest;

class KeyReadersTest : public WaitingDoorTest {
 protected:
  void SetUp() override {
    WaitingDoorTest::SetUp();
    PutText(Config().b(), 2313, 65, "Hello from the sysop");            // macro 1
    PutText(Config().b(), 2313 + 66 * 19, 65, "@X0EGoodbye for now");  // macro 20
    // The line chat's two opening screens, in the text directory of language 1.
    testing_support::WriteFile(dir + "/CHATSTAR.PCB", "Line chat one\r\n");
    testing_support::WriteFile(dir + "/CHATSTA1.PCB", "Line chat two\r\n");
    PutText(Config().b(), 4643 + 61, 60, dir);
  }
  // Back to the start of a call between table rows.
  void NewCase() {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename().string().rfind("NODE.", 0) == 0) std::filesystem::remove(entry.path());
    ResetDoorSession();
    pc::Keyboard() = pc::KeyboardState{};
    StartCall();
    PutText(Config().b(), 2313, 65, "Hello from the sysop");
    PutText(Config().b(), 2313 + 66 * 19, 65, "@X0EGoodbye for now");
    PutText(Config().b(), 4643 + 61, 60, dir);
    Door().TimeAllowance = 1000;
  }
  std::string capture_path() const { return dir + "/KOLCAP.1"; }
};

// One sysop key: what it changes and what the reader gives back. A key that waits
// on is followed by Enter, which the reader then returns.
struct KeyCase {
  const char* name;
  uint8_t scan;
  int want;
  std::function<bool()> effect;
};

bool Unchanged() { return true; }

bool OnScreen(const std::string& text) { return testing_support::ScreenText().find(text) != std::string::npos; }
// A chat marked the node as chatting in the node file (each case starts without one).
bool NodeChatted() {
  const std::string node =
      testing_support::ReadFile(Config().DataDir() + "/NODE." + std::to_string(Door().NodeNumber));
  return node.size() > 71 && node[71] == 17;
}
// The split-screen chat ran, and is over.
bool RanSplitChat() { return NodeChatted() && !Door().InChat && Door().PagingOn; }
// The line chat ran with the opening screen of its variant, and is over.
bool RanLineChat(int variant) {
  return OnScreen(variant == 2 ? "Line chat two" : "Line chat one") &&
         !OnScreen(variant == 2 ? "Line chat one" : "Line chat two") && !Door().InChat && Door().PagingOn;
}

TEST_F(KeyReadersTest, GetKeyServesTheSysopKeys) {
  const KeyCase cases[] = {
      {"Up", 72, 0, [] { return Door().ArrowUp && !Door().ArrowDown; }},
      {"Down", 80, 0, [] { return Door().ArrowDown && !Door().ArrowUp; }},
      {"Left", 75, 0, [] { return Door().ArrowLeft && !Door().ArrowRight; }},
      {"Right", 77, 0, [] { return Door().ArrowRight && !Door().ArrowLeft; }},
      {"F1", 59, 13, [] { return RanLineChat(1); }},
      {"F2", 60, 13, [] { return RanLineChat(2); }},
      {"F3", 61, 13, RanSplitChat},
      {"F10", 68, 13, [] { return Drop().StatusLineOn() && Door().LineCounter == 2; }},
      {"Alt-A", 30, 13, [] { return Drop().Graphics() == "ASC"; }},
      {"Alt-I", 23, 13, [] { return Door().StatusPage == 17 && Door().PageCycle == 1; }},
      {"Alt-M", 50, 13, Unchanged},
      {"Alt-C", 46, 13, [] { return Drop().FlagC(); }},
      {"F7", 65, 13, [] { return Drop().FlagC(); }},
      {"Alt-F", 33, 13, [] { return Drop().SysopFlagF(); }},
      {"Alt-G", 34, 13, [] { return Door().DisplayAbortOn; }},
      {"Alt-S (no function)", 31, 0, [] { return !Drop().FlagS(); }},
      {"Alt-Q", 16, 13, [] { return Drop().CaptureOn() && Door().CaptureFile && Door().CaptureFile->IsOpen(); }},
      {"Alt-1", 120, 13, [] { return Door().StatusPage == 1; }},
      {"Alt-5", 124, 13, [] { return Door().StatusPage == 5; }},
      {"Alt-0", 129, 13, [] { return Door().StatusPage == 10; }},
      {"Alt-V", 47, 0, Unchanged},
      {"PgUp", 73, 0, [] { return Door().TimeAllowance == 1300; }},
      {"PgDn", 81, 0, [] { return Door().TimeAllowance == 700; }},
      {"Shift-F1", 84, 0, [] { return testing_support::ScreenRow(1).rfind("Hello from the sysop", 0) == 0; }},
      {"Ctrl-F10", 103, 0,
       [] {
         return testing_support::ScreenRow(1).rfind("Goodbye for now", 0) == 0 &&
                testing_support::ScreenAttr(1, 1) == 0x0E;
       }},
      {"Shift-Tab", 15, 15, Unchanged},
      {"Alt-P", 25, 25, Unchanged},
      {"Alt-W", 17, 17, Unchanged},
      {"Alt-]", 27, 0, Unchanged},
      {"scan 7", 7, 0, Unchanged},
      {"scan 1", 1, 1, Unchanged},
      {"F5", 63, 0, Unchanged},
      {"Home", 71, 0, [] { return !Door().ArrowUp && !Door().ArrowLeft; }},
      {"scan 0", 0, 0, Unchanged},
      {"scan 255", 255, 0, Unchanged},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    pc::PushKey(Extended(c.scan));
    // Alt-V asks the sysop for a file name (Enter: none) and then pauses for a key.
    if (c.scan == 47) {
      pc::PushKey(kEnterKey);
      pc::PushKey(0x3920);
    }
    // The line chat runs until the sysop's F1, F3's chat until the sysop's Esc.
    const bool line_chat = c.scan == 59 || c.scan == 60;
    if (line_chat) pc::PushKey(Extended(59));
    if (c.scan == 61) pc::PushKey(kEscKey);
    pc::PushKey(kEnterKey);
    EXPECT_EQ(GetKey(), c.want);
    EXPECT_TRUE(c.effect());
    // A key that returns leaves the Enter behind; one that waits on took it.
    EXPECT_EQ(pc::Keyboard().buffer.size(), c.want == 13 && !line_chat && c.scan != 61 ? 0u : 1u);
    if (Door().CaptureFile) Door().CaptureFile->Close();
  }
}

TEST_F(KeyReadersTest, ChatGetKeyServesItsOwnTable) {
  const KeyCase cases[] = {
      {"F1 ends the chat", 59, 27, Unchanged},
      {"F2 (no function)", 60, 0, Unchanged},
      {"F3 (no function)", 61, 0, Unchanged},
      {"F10", 68, 0, [] { return Drop().StatusLineOn() && Door().LineCounter == 2; }},
      {"Alt-A", 30, 0, [] { return Drop().Graphics() == "ASC"; }},
      {"Alt-C", 46, 0, [] { return Drop().FlagC(); }},
      {"F7 (no function)", 65, 0, [] { return !Drop().FlagC(); }},
      {"Alt-F", 33, 0, [] { return Drop().SysopFlagF(); }},
      {"Alt-S", 31, 0, [] { return Drop().FlagS(); }},
      {"Alt-Q", 16, 0, [] { return Drop().CaptureOn() && Door().CaptureFile && Door().CaptureFile->IsOpen(); }},
      {"Alt-0", 129, 0, [] { return Door().StatusPage == 10; }},
      {"Alt-3", 122, 0, [] { return Door().StatusPage == 3; }},
      {"Alt-V", 47, 0, Unchanged},
      {"PgUp", 73, 0, [] { return Door().TimeAllowance == 1300; }},
      {"PgDn", 81, 0, [] { return Door().TimeAllowance == 700; }},
      {"Shift-F1", 84, 0, [] { return testing_support::ScreenRow(1).rfind("Hello from the sysop", 0) == 0; }},
      {"Ctrl-F10", 103, 0, [] { return testing_support::ScreenRow(1).rfind("Goodbye for now", 0) == 0; }},
      {"Alt-I (no function)", 23, 0, [] { return Door().StatusPage == 1 && Door().PageCycle == 0; }},
      {"Alt-G (no function)", 34, 0, [] { return !Door().DisplayAbortOn; }},
      {"Up (no function)", 72, 0, [] { return !Door().ArrowUp; }},
      {"Shift-Tab", 15, 0, Unchanged},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    pc::PushKey(Extended(c.scan));
    // Alt-V asks the sysop for a file name (Enter: none) and then pauses for a key.
    if (c.scan == 47) {
      pc::PushKey(kEnterKey);
      pc::PushKey(0x3920);
    }
    pc::PushKey(kEnterKey);
    EXPECT_EQ(ChatGetKey(), c.want);
    EXPECT_TRUE(c.effect());
    EXPECT_EQ(pc::Keyboard().buffer.size(), 1u) << "the chat reader takes one key";
    if (Door().CaptureFile) Door().CaptureFile->Close();
  }
}

TEST_F(KeyReadersTest, ReadersOfOrdinaryLocalKeys) {
  struct Case {
    uint16_t key;
    int get_key, chat_get_key;
  } cases[] = {
      {0x1E61, 'a', 'a'}, {kEnterKey, 13, 13}, {kEscKey, 0, 27}, {0x2207, 0, 7},  // Ctrl-G: BEL
      {0x0E08, 8, 8},     {0x00FF, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    NewCase();
    pc::PushKey(c.key);
    EXPECT_EQ(GetKey(), c.get_key);
    EXPECT_EQ(Door().KeySource, 1);
    pc::PushKey(c.key);
    EXPECT_EQ(ChatGetKey(), c.chat_get_key);
  }
}

TEST_F(KeyReadersTest, AFloodOfLocalKeysLosesNoneAndNeverSleeps) {
  // Alt-C (waits on) between the characters: each character comes back in order.
  std::string typed;
  for (int i = 0; i < 500; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    typed += c;
    pc::PushKey(Extended(46));
    pc::PushKey(static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)));
  }
  std::string got;
  for (size_t i = 0; i < typed.size(); ++i) got += static_cast<char>(GetKey());
  EXPECT_EQ(got, typed);
  EXPECT_FALSE(Drop().FlagC()) << "500 presses of Alt-C";
  EXPECT_EQ(keys->idle_passes, 0);
}

TEST_F(KeyReadersTest, SysopHangUpAndExitEndTheCall) {
  struct Case {
    uint8_t scan;
    int code;
    const char* reason;
    bool in_chat;
  } cases[] = {{35, 0, "\xFE Sysop hangup.", false},
               {45, 100, "\xFE Sysop exit.", false},
               {35, 0, "\xFE Sysop hangup.", true},
               {45, 100, "\xFE Sysop exit.", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    NewCase();
    console->notices.clear();
    pc::PushKey(Extended(c.scan));
    EXPECT_EQ(ExitCodeOf([&] { c.in_chat ? ChatGetKey() : GetKey(); }), c.code);
    EXPECT_TRUE(Noticed(c.reason));
  }
}

TEST_F(KeyReadersTest, TimeKeysHoldTheUpperLimitAndNeverWrap) {
  struct Case {
    const char* name;
    int32_t allowance;
    std::vector<uint8_t> scans;
    int32_t want;
    bool in_chat;
  } cases[] = {
      {"PgUp at the limit", 2147483647, {73}, 2147483647, false},
      {"PgUp then PgDn", 2147483647, {73, 81}, 2147483347, false},
      {"PgUp near the limit", 2147483400, {73}, 2147483647, false},
      {"PgUp just below", 2147483347, {73}, 2147483647, false},
      {"chat PgUp at the limit", 2147483647, {73}, 2147483647, true},
      {"chat PgUp near the limit", 2147483500, {73}, 2147483647, true},
      {"chat PgUp then PgDn", 2147483647, {73, 81}, 2147483347, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    Door().TimeAllowance = c.allowance;
    for (uint8_t s : c.scans) {
      pc::PushKey(Extended(s));
      EXPECT_EQ(ExitCodeOf([&] { c.in_chat ? ChatGetKey() : GetKey(); }), -1) << "the call goes on";
    }
    EXPECT_EQ(Door().TimeAllowance, c.want);
    EXPECT_FALSE(Door().TimeWarned);
  }
}

TEST_F(KeyReadersTest, PgDnThatUsesUpTheTimeEndsTheCallWithoutWrapping) {
  for (int32_t allowance : {300, 200, -2147483647 - 1, -2147483600}) {
    SCOPED_TRACE(allowance);
    NewCase();
    console->notices.clear();
    Door().TimeAllowance = allowance;
    pc::PushKey(Extended(81));
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
    EXPECT_TRUE(Noticed("\xFE Usertime expired"));
    EXPECT_LE(Door().TimeAllowance, 0);
  }
}

TEST_F(KeyReadersTest, AltICyclesThroughTheInformationPages) {
  const std::vector<int> want = {17, 18, 19, 20, 21, 22, 1, 18, 19, 20, 21, 22, 1, 18, 19};
  std::vector<int> pages;
  for (size_t i = 0; i < want.size(); ++i) {
    pc::PushKey(Extended(23));
    pc::PushKey(kEnterKey);
    EXPECT_EQ(GetKey(), 13);
    pages.push_back(Door().StatusPage);
  }
  EXPECT_EQ(pages, want);
}

TEST_F(KeyReadersTest, AltASwitchesTheGraphics) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"asc", "ANS"}, {"ASC", "ANS"}, {"", "ANS"}, {"RIP", "ANS"},
               {"ans", "ASC"}, {"ANS", "ASC"}, {"aNs", "ASC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    NewCase();
    Drop().SetGraphics(c.before);
    pc::PushKey(Extended(30));
    pc::PushKey(kEnterKey);
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(Drop().Graphics(), c.after);
  }
}

TEST_F(KeyReadersTest, F10TwiceKeepsTheStatusLineAndTheCursorRow) {
  // The status line is on, the window below it; the cursor on screen row 12.
  Drop().SetStatusLineOn(true);
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(7, 10);
  const int screen_row = pc::Video().cursor_y, screen_column = pc::Video().cursor_x;

  pc::PushKey(Extended(68));
  pc::PushKey(kEnterKey);
  EXPECT_EQ(GetKey(), 13);
  EXPECT_FALSE(Drop().StatusLineOn());
  EXPECT_EQ(Door().LineCounter, 0);
  EXPECT_EQ(pc::WindowTop(), 1);
  EXPECT_EQ(pc::Video().cursor_y, screen_row);
  EXPECT_EQ(pc::Video().cursor_x, screen_column);

  pc::PushKey(Extended(68));
  pc::PushKey(kEnterKey);
  EXPECT_EQ(GetKey(), 13);
  EXPECT_TRUE(Drop().StatusLineOn());
  EXPECT_EQ(Door().LineCounter, 2);
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::Video().cursor_y, screen_row);
  EXPECT_EQ(pc::Video().cursor_x, screen_column);
}

TEST_F(KeyReadersTest, AltQSwitchesCaptureOnAndOffAppendingToAnEarlierCapture) {
  testing_support::WriteFile(capture_path(), "earlier\r\n");
  pc::PushKey(Extended(16));
  pc::PushKey(kEnterKey);
  EXPECT_EQ(GetKey(), 13);
  ASSERT_TRUE(Drop().CaptureOn());
  ASSERT_TRUE(Door().CaptureFile);
  Door().CaptureFile->WriteLine("later");

  pc::PushKey(Extended(16));
  pc::PushKey(kEnterKey);
  EXPECT_EQ(GetKey(), 13);
  EXPECT_FALSE(Drop().CaptureOn());
  EXPECT_FALSE(Door().CaptureFile);
  EXPECT_EQ(testing_support::ReadFile(capture_path()), "earlier\r\nlater\r\n");
}

TEST_F(KeyReadersTest, AltQWithACaptureFileThatCannotBeOpenedLeavesCaptureOffAndTheCallOn) {
  PutText(Config().b(), 723, 121, dir + "/NO-SUCH-DIR");
  pc::GotoXY(1, 5);
  pc::PushKey(Extended(16));
  pc::PushKey(0x1E61);
  EXPECT_EQ(ExitCodeOf([] { EXPECT_EQ(GetKey(), 'a'); }), -1);
  EXPECT_FALSE(Drop().CaptureOn());
  EXPECT_FALSE(Door().CaptureFile);
  EXPECT_EQ(testing_support::ScreenRow(5).substr(0, 2), "\xFE ");
  ASSERT_EQ(console->notices.size(), 1u);
  EXPECT_NE(console->notices[0].find("KOLCAP.1"), std::string::npos);
}

// The notice interrupts the caller's prompt on the local screen: it stands on the
// row below, and the local screen goes on after the prompt where the caller's does.
TEST_F(KeyReadersTest, TheNoCaptureNoticeStandsOnARowOfItsOwn) {
  PutText(Config().b(), 723, 121, dir + "/NO-SUCH-DIR");
  pc::GotoXY(1, 5);
  const std::string prompt = "Your choice: ";
  pc::CrtWrite(prompt.data(), prompt.size());
  const int row = pc::WhereY(), screen_row = pc::WindowTop() + row - 1;
  pc::PushKey(Extended(16));
  pc::PushKey(0x1E61);
  EXPECT_EQ(ExitCodeOf([] { EXPECT_EQ(GetKey(), 'a'); }), -1);
  EXPECT_EQ(testing_support::ScreenRow(screen_row), prompt + std::string(80 - prompt.size(), ' '));
  EXPECT_EQ(testing_support::ScreenRow(screen_row + 1).rfind("\xFE No capture:", 0), 0u);
  EXPECT_EQ(pc::WhereX(), static_cast<int>(prompt.size()) + 1);
  EXPECT_EQ(pc::WhereY(), row);
}

TEST_F(KeyReadersTest, F1RunsTheLineChatBeforeReturningEnter) {
  // F1 starts the chat, the sysop types "hi" in it and ends it with F1; only then
  // does GetKey return, with Enter, and the key after the chat is still there.
  pc::PushKey(Extended(59));
  pc::PushKey(0x2368);  // h
  pc::PushKey(0x1769);  // i
  pc::PushKey(Extended(59));
  pc::PushKey(0x1E61);  // a
  EXPECT_EQ(GetKey(), 13);
  EXPECT_TRUE(RanLineChat(1));
  EXPECT_NE(testing_support::ScreenText().find("Line chat one\nhi"), std::string::npos);
  EXPECT_EQ(pc::Keyboard().buffer.size(), 1u);
  EXPECT_EQ(GetKey(), 'a');
}

TEST_F(KeyReadersTest, WhileAChatRunsGetKeyStartsNoChat) {
  // A prompt inside a chat reads its keys with GetKey: F1 to F3 are then keys
  // without a function.
  for (uint8_t scan : {59, 60, 61}) {
    SCOPED_TRACE(scan);
    NewCase();
    Door().InChat = true;
    pc::PushKey(Extended(scan));
    pc::PushKey(0x1E61);
    // Should a chat start after all, the sysop's Alt-X ends it an hour later.
    console->ScriptKey(clock->Millis() + 3600000, Extended(45));
    EXPECT_EQ(ExitCodeOf([] { EXPECT_EQ(GetKey(), 0); }), -1);
    EXPECT_FALSE(NodeChatted());
    EXPECT_FALSE(OnScreen("Line chat"));
    EXPECT_TRUE(Door().InChat);
    EXPECT_EQ(GetKey(), 'a');
  }
}

// The caller's side: cursor sequences, BEL, NUL and high bytes.
class CallerKeysTest : public KeyReadersTest {
 protected:
  void SetUp() override {
    KeyReadersTest::SetUp();
    RemoteCaller();
  }
};

TEST_F(CallerKeysTest, CursorSequencesAndPlainBytes) {
  struct Case {
    std::string sent;
    int want;
    bool up, down, left, right;
  } cases[] = {
      {"\x1b[A", 0, true, false, false, false}, {"\x1b[B", 0, false, true, false, false},
      {"\x1b[D", 0, false, false, true, false}, {"\x1b[C", 0, false, false, false, true},
      {"\x1b[Z", 0, false, false, false, false}, {"\x1bx", 0, false, false, false, false},
      {"\x1b\x1b", 0, false, false, false, false}, {"\x07", 0, false, false, false, false},
      {"a", 'a', false, false, false, false},    {std::string(1, '\0'), 0, false, false, false, false},
      {"\xE0", 0xE0, false, false, false, false}, {"\xFF", 0xFF, false, false, false, false},
      {"\r", 13, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent));
    Door().ArrowUp = Door().ArrowDown = Door().ArrowLeft = Door().ArrowRight = false;
    caller->Put(c.sent);
    EXPECT_EQ(GetKey(), c.want);
    EXPECT_EQ(Door().KeySource, 2);
    EXPECT_EQ(Door().ArrowUp, c.up);
    EXPECT_EQ(Door().ArrowDown, c.down);
    EXPECT_EQ(Door().ArrowLeft, c.left);
    EXPECT_EQ(Door().ArrowRight, c.right);
    EXPECT_FALSE(CommCharWaiting()) << "every byte of the sequence is used up";
  }
}

TEST_F(CallerKeysTest, ChatGetKeyReadsOnlyTheSysopsKeys) {
  // The caller's Esc is not the sysop's: ChatGetKey leaves it for the chat, which
  // reads it as the caller's text. A sysop's key that waits as well is read first.
  for (const std::string& sent : {std::string("\x1b"), std::string("\x07"), std::string("[")}) {
    SCOPED_TRACE(testing::PrintToString(sent));
    caller->Put(sent);
    EXPECT_EQ(ChatGetKey(), 0) << "nothing typed locally";
    ASSERT_TRUE(CommCharWaiting());
    pc::PushKey(kEscKey);
    EXPECT_EQ(ChatGetKey(), 27);
    EXPECT_EQ(Door().KeySource, 1);
    pc::PushKey(0x1E61);
    EXPECT_EQ(ChatGetKey(), 'a');
    EXPECT_EQ(WaitKey(), static_cast<uint8_t>(sent[0]));
    EXPECT_EQ(Door().KeySource, 2);
    EXPECT_FALSE(CommCharWaiting());
  }
}

TEST_F(CallerKeysTest, ChatGetKeyRunsTheTimeCheckForTheSysopsKey) {
  // The call's time is up: the sysop's key in the chat ends it, as any wait does.
  Door().TimeAllowance = 60;
  At(10, 1, 0);
  pc::PushKey(0x1E61);
  EXPECT_EQ(ExitCodeOf([] { ChatGetKey(); }), 0);
  EXPECT_TRUE(Noticed("\xFE Usertime expired"));
}

TEST_F(CallerKeysTest, ASequenceCutShortWaitsAboutASecondPerByte) {
  struct Case {
    std::string sent;
    uint64_t most_ms;
  } cases[] = {{"\x1b", 1000}, {"\x1b[", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent));
    caller->Put(c.sent);
    const uint64_t start = clock->Millis();
    EXPECT_EQ(GetKey(), 0);
    EXPECT_GE(clock->Millis() - start, 1000u);
    EXPECT_LE(clock->Millis() - start, c.most_ms + 20);
  }
  // Whatever comes later is a key of its own.
  caller->Put("B");
  EXPECT_EQ(GetKey(), 'B');
}

TEST_F(CallerKeysTest, TheRestOfACallersSequenceNeverComesFromTheSysopsKeyboard) {
  caller->Put("\x1b");
  pc::PushKey(Extended(59));  // F1, waiting on the local keyboard
  pc::PushKey(Extended(59));  // F1 again: it ends the chat the first one starts
  EXPECT_EQ(GetKey(), 0);
  EXPECT_FALSE(OnScreen("Line chat"));
  EXPECT_EQ(pc::Keyboard().buffer.size(), 2u);
  // The sysop's key is whole: it is served by the next read.
  EXPECT_EQ(GetKey(), 13);
  EXPECT_TRUE(RanLineChat(1));
  EXPECT_TRUE(pc::Keyboard().buffer.empty());
}

TEST_F(CallerKeysTest, ACallerWhoNeverStopsTypingGetsEveryKey) {
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += static_cast<char>(i % 256 == 27 ? 'x' : i % 256);
  caller->Put(flood);
  std::string got;
  for (size_t i = 0; i < flood.size(); ++i) {
    uint8_t c = GetKey();
    got += static_cast<char>(c);
  }
  std::string want = flood;
  for (char& c : want)
    if (c == 7) c = 0;
  EXPECT_EQ(got, want);
  EXPECT_LT(keys->idle_passes, 5);
}

TEST_F(CallerKeysTest, ACallerWhoTypesNothingIsHungUpOnAfterTheIdleMinutes) {
  // The hang-up's own waits, measured on a line like this one.
  keys->idle_passes = 0;
  const uint64_t before = clock->Millis();
  EXPECT_EQ(ExitCodeOf([] { ShutDown(0, "", true); }), 0);
  const int hang_up_passes = keys->idle_passes;
  const uint64_t hang_up_ms = clock->Millis() - before;

  TearDown();
  SetUp();
  At(10, 17, 30);
  keys->idle_passes = 0;
  const uint64_t start = clock->Millis();
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  EXPECT_TRUE(Noticed("\xFE User timeout"));
  EXPECT_GE(caller->dtr_drops, 1) << "the line is dropped";
  // 10:17:30 to 10:22:00, in a handful of sleeps.
  EXPECT_EQ(clock->Millis() - start - hang_up_ms, 270000u);
  EXPECT_LE(keys->idle_passes - hang_up_passes, 8);
}

TEST_F(CallerKeysTest, LostCarrierEndsTheWait) {
  caller->carrier = false;
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  EXPECT_TRUE(Noticed("\xFE Lost carrier"));
}

TEST_F(CallerKeysTest, LostCarrierInTheMiddleOfASequence) {
  caller->Put("\x1b");
  keys->OnLook(1, [this](pc::KeyboardState*) { caller->carrier = false; });
  const uint64_t start = clock->Millis();
  EXPECT_EQ(GetKey(), 0);
  EXPECT_LE(clock->Millis() - start, 1000u);
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  EXPECT_TRUE(Noticed("\xFE Lost carrier"));
}

// The wait: its time-out moments and its sleep.
struct TimeOutCase {
  int begin_minute, begin_second;
  int end_minute;
};

TEST_F(KeyReadersTest, WaitKeyTimesOutAtTheMinuteBoundaries) {
  const TimeOutCase cases[] = {{17, 30, 22}, {0, 30, 6}, {59, 59, 4}, {0, 0, 6}, {5, 0, 10}};
  for (const TimeOutCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin_minute) + ":" + std::to_string(c.begin_second));
    NewCase();
    Door().TimeAllowance = 2147483647;
    console->notices.clear();
    At(10, c.begin_minute, c.begin_second);
    keys->idle_passes = 0;
    EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0);
    const int end_hour = c.end_minute < c.begin_minute ? 11 : 10;
    char want[9];
    std::snprintf(want, sizeof want, "%02d:%02d:00", end_hour, c.end_minute);
    EXPECT_EQ(Now(), want);
    EXPECT_TRUE(Noticed("\xFE User timeout"));
    EXPECT_LE(keys->idle_passes, 8) << "the wait sleeps from minute to minute";
  }
}

TEST_F(KeyReadersTest, AKeyJustBeforeTheTimeOutEndsTheWait) {
  At(10, 17, 30);
  // 10:21:59, four and a half minutes after the start.
  console->ScriptKey(clock->Millis() + 269000, 0x1E61);
  EXPECT_EQ(ExitCodeOf([] { EXPECT_EQ(WaitKey(), 'a'); }), -1);
  EXPECT_EQ(Now(), "10:21:59");
  EXPECT_LE(keys->idle_passes, 8);
}

TEST_F(KeyReadersTest, EveryKeyStartsANewIdleCount) {
  At(10, 17, 30);
  for (int i = 1; i <= 3; ++i) console->ScriptKey(clock->Millis() + 240000u * i, Extended(68));  // F10 waits on
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  // The third F10 came at 10:29:30; five minute boundaries later the call ended.
  EXPECT_EQ(Now(), "10:34:00");
}

TEST_F(KeyReadersTest, AKeyThatIsGoneBeforeItIsReadNeverBlocksTheWait) {
  // The key is there when the supervision looks and gone (taken by what ran after
  // that look) when the wait would read it. A later key comes only after the
  // time-out: the wait must still be supervised.
  pc::PushKey(0x1E61);
  keys->OnLook(2, [](pc::KeyboardState* k) { k->buffer.clear(); });
  console->ScriptKey(clock->Millis() + 600000, 0x1E62);
  EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0);
  EXPECT_TRUE(Noticed("\xFE User timeout"));
}

}  // namespace

}  // namespace vellomar
