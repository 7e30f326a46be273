// The split-screen chat: what the caller is sent, byte by byte and as a picture,
// while the sysop and the caller type into their windows; the chat's start and end
// (log, node file, chat time, paging); the sysop's keys inside it; and a caller
// who types what the BBS's code expander would act on, or floods the chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/local_console.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/cpu/machine.h"
#include "supervision/chat.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::ScreenRow;
using testing_support::WriteFile;
using waiting_door::Extended;
using waiting_door::kEnterKey;
using waiting_door::kEscKey;

const std::string kEsc = "\x1B";
constexpr uint16_t kBackspaceKey = 0x0E08;
constexpr uint8_t kAltQ = 16, kAltR = 19, kAltV = 47, kF1 = 59, kF5 = 63;

// ESC "[" row ";" column "H".
std::string Pos(int column, int row) {
  return kEsc + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// The colour prefixes of the fixture: @X0E for the sysop, @X0B for the caller.
const std::string kSysopColour = kEsc + "[1;33;40m";
const std::string kCallerColour = kEsc + "[1;36;40m";
// EraseBack n: back n columns, n blanks, back again.
std::string Erase(int n) {
  return kEsc + "[" + std::to_string(n) + "D" + std::string(n, ' ') + kEsc + "[" + std::to_string(n) + "D";
}
// The bytes of a scroll of the window with rows first..last, showing `previous`
// and `current` on its first two rows.
std::string ScrollBytes(int first, int last, const std::string& colour, const std::string& previous,
                        const std::string& current) {
  std::string s;
  for (int row = first; row <= last; ++row) s += Pos(2, row) + std::string(77, ' ');
  return s + Pos(2, first) + colour + previous + Pos(2, first + 1) + colour + current;
}

// The sysop's console that also plays the caller: at a chosen moment of the clock
// it runs an act (bytes the caller types, a look at the door's state).
class ScriptConsole : public testing_support::RecordingConsole {
 public:
  void PollKeys(pc::KeyboardState* keyboard) override {
    RecordingConsole::PollKeys(keyboard);
    const uint64_t now = pc::Pc().clock().Millis();
    while (!acts_.empty() && acts_.front().first <= now) {
      std::function<void()> act = std::move(acts_.front().second);
      acts_.erase(acts_.begin());
      act();
    }
  }
  uint64_t WakeAtMs() const override {
    const uint64_t key = RecordingConsole::WakeAtMs();
    return acts_.empty() ? key : std::min(key, acts_.front().first);
  }
  void At(uint64_t ms, std::function<void()> act) {
    auto at = std::upper_bound(acts_.begin(), acts_.end(), ms,
                               [](uint64_t t, const std::pair<uint64_t, std::function<void()>>& a) { return t < a.first; });
    acts_.insert(at, {ms, std::move(act)});
  }

 private:
  std::vector<std::pair<uint64_t, std::function<void()>>> acts_;
};

// A test clock that stands for a host clock run `rate` times as fast.
class RatedClock : public pc::VirtualClock {
 public:
  explicit RatedClock(int rate) : rate_(rate) {}
  int rate() const override { return rate_; }

 private:
  int rate_;
};

class SplitChatTest : public waiting_door::WaitingDoorTest {
 protected:
  // How many times as fast as the host's the PC's clock runs.
  virtual int ClockRate() const { return 1; }
  void SetUp() override {
    WaitingDoorTest::SetUp();
    // The same call on a machine whose console plays the script.
    auto c = std::make_unique<RatedClock>(ClockRate());
    clock = c.get();
    auto con = std::make_unique<ScriptConsole>();
    script = con.get();
    console = con.get();
    keys = nullptr;
    pc::InstallMachine(nullptr);
    machine = std::make_unique<pc::Machine>(std::move(c), std::move(con));
    pc::InstallMachine(machine.get());
    ResetDoorSession();
    StartCall();
    Door().NodeNumber = 1;
    setenv("DOOR_DRIVE_C", dir.c_str(), 1);
    PutText(Config().b(), 4643 + 61, 60, "C:\\TEXT");  // text directory of language 1
    PutText(Config().b(), 31, 30, "Sysop Sam");       // SysopName
    Config().bytes[5317] = 1;                          // a 25-line screen, which a clear screen selects again
    Caller().SetLanguage(1);
    Door().Strings[9] = "@X0E sysop's colour";
    Door().Strings[10] = "@X0B caller's colour";
    WriteFile(dir + "/TEXT/SPLIT.PCB", "@CLS@SPLIT FRAME\r\n");
    RemoteCaller();
    moment = clock->Millis();
  }
  void TearDown() override {
    unsetenv("DOOR_DRIVE_C");
    WaitingDoorTest::TearDown();
  }

  // The script; the scenes below play it.
 public:
  // Each step of the script is its own moment, 100 ms after the one before.
  uint64_t Next() { return moment += 100; }
  // The sysop types `text` (Enter for "\r", Backspace for "\b"), a key a moment.
  void Sysop(const std::string& text) {
    for (char ch : text) {
      const uint8_t c = static_cast<uint8_t>(ch);
      SysopKey(c == '\r' ? kEnterKey : c == '\b' ? kBackspaceKey : c == 27 ? kEscKey : c);
    }
  }
  void SysopKey(uint16_t bios_code) { script->ScriptKey(Next(), bios_code); }
  // The caller's bytes arrive together, at one moment.
  void CallerTypes(const std::string& bytes) {
    script->At(Next(), [this, bytes] { caller->Put(bytes); });
  }
  // The sysop's key and the caller's byte at the same moment.
  void Both(uint16_t bios_code, const std::string& bytes) {
    const uint64_t at = Next();
    script->ScriptKey(at, bios_code);
    script->At(at, [this, bytes] { caller->Put(bytes); });
  }
  // Remembers how much the caller has been sent by now.
  void Mark() {
    script->At(Next(), [this] { marks.push_back(caller->from_pc.size()); });
  }
  void Look(std::function<void()> look) { script->At(Next(), std::move(look)); }
  // Runs the chat to the sysop's Esc at the end of the script.
  void RunChat() {
    SysopKey(kEscKey);
    SplitChat();
  }
  // What the caller was sent between mark i and mark j (or the end).
  std::string Sent(size_t i, size_t j = SIZE_MAX) const {
    const size_t to = j < marks.size() ? marks[j] : caller->from_pc.size();
    return caller->from_pc.substr(marks[i], to - marks[i]);
  }
  // The caller's screen: the bytes sent up to mark i drawn by the door's own ANSI
  // interpreter on a cleared screen, row by row.
  std::vector<std::string> CallerScreen(size_t i) {
    pc::SetTextMode(3, false);
    pc::SetWindow(1, 1, pc::kScreenColumns, 25);
    ResetAnsiState();
    LocalWrite(caller->from_pc.substr(0, marks[i]));
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(ScreenRow(r));
    return rows;
  }
  std::string LogText() const { return ReadFile(dir + "/LOG1.TXT"); }

  ScriptConsole* script = nullptr;
  uint64_t moment = 0;
  std::vector<size_t> marks;
};

// The text of columns 2 to 78 of a screen row, trailing blanks removed.
std::string WindowText(const std::string& row) {
  std::string s = row.substr(1, 77);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(SplitChatTest, StartsWithTheFrameAndTheNamesAndEndsClearingTheScreen) {
  Drop().SetChatRequest(true);
  Caller().SetLanguage(0);
  Caller().SetChatTime(100);
  Caller().SetLongestChat(200);
  Door().PagingOn = true;
  bool paging_during = true, in_chat_during = false;
  std::string node_file;
  Look([&] {
    paging_during = Door().PagingOn;
    in_chat_during = Door().InChat;
    node_file = ReadFile(dir + "/NODE.1");
  });
  // The sysop ends the chat at 10:05:30.
  script->ScriptKey(330000, kEscKey);
  SplitChat();

  EXPECT_EQ(caller->from_pc, kEsc + "[2J" + kEsc + "[HSPLIT FRAME\r\n" + Pos(60, 11) + "Sysop Sam    " + Pos(60, 22) +
                                 "Zed Tester   " + kEsc + "[2J" + kEsc + "[H\r\n");
  EXPECT_EQ(LogText(), "10:00:00  Sysop started splitchat.\r\n10:05:30  Sysop ended splitchat.\r\n");
  ASSERT_EQ(node_file.size(), 106u);
  EXPECT_EQ(node_file[71], 17);
  EXPECT_FALSE(Drop().ChatRequest());
  EXPECT_EQ(Caller().Language(), 1);
  EXPECT_FALSE(paging_during) << "the frame's display turns paging on; the chat turns it off again";
  EXPECT_TRUE(in_chat_during);
  EXPECT_FALSE(Door().InChat);
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(Caller().ChatTime(), 400);
  EXPECT_EQ(Caller().LongestChat(), 300);
}

TEST_F(SplitChatTest, ChatTimeAddsUpAndTheLongestChatStaysWhenLonger) {
  const struct {
    int32_t chat_time, longest;
    int32_t want_time, want_longest;
  } cases[] = {
      {0, 0, 120, 120},
      {50, 1000, 170, 1000},
      {2147483600, 10, 2147483647, 120},  // a total near the limit stays at the limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chat_time);
    Caller().SetChatTime(c.chat_time);
    Caller().SetLongestChat(c.longest);
    script->ScriptKey(clock->Millis() + 120000, kEscKey);
    SplitChat();
    EXPECT_EQ(Caller().ChatTime(), c.want_time);
    EXPECT_EQ(Caller().LongestChat(), c.want_longest);
  }
}

// One scene of typing: the script after the start, and every byte the caller is
// sent from the first key to the sysop's Esc (the "@CLS@" of the end excluded).
struct Scene {
  const char* name;
  std::function<void(SplitChatTest*)> play;
  std::string want;
};

TEST_F(SplitChatTest, WhatTheCallerIsSentForEachScene) {
  const std::string y = kSysopColour, c = kCallerColour;
  const std::string a77(77, 'a');
  std::string typed77;
  for (int col = 2; col <= 78; ++col) typed77 += Pos(col, 2) + y + "a";
  const std::string hello = std::string(66, ' ') + "HELLO WORLD";
  std::string typed_hello;
  for (int i = 0; i < 77; ++i) typed_hello += Pos(i + 2, 2) + y + hello[i];

  const Scene scenes[] = {
      {"the sysop types in the upper window in the sysop's colour",
       [](SplitChatTest* t) { t->Sysop("AB"); },
       Pos(2, 2) + y + "A" + Pos(3, 2) + y + "B"},
      {"the caller types in the lower window in the caller's colour",
       [](SplitChatTest* t) { t->CallerTypes("xy"); },
       Pos(2, 12) + c + "x" + Pos(3, 12) + c + "y"},
      {"each character in its own typist's colour",
       [](SplitChatTest* t) {
         t->Sysop("S");
         t->CallerTypes("c");
         t->Sysop("T");
       },
       Pos(2, 2) + y + "S" + Pos(2, 12) + c + "c" + Pos(3, 2) + y + "T"},
      {"both in one pass: the sysop's character first, then the caller's",
       [](SplitChatTest* t) { t->Both('S', "c"); },
       Pos(2, 2) + y + "S" + Pos(2, 12) + c + "c"},
      {"after the sysop's Enter the cursor waits in the caller's window",
       [](SplitChatTest* t) {
         t->Sysop("A\r");
         t->CallerTypes("x");
       },
       Pos(2, 2) + y + "A" + Pos(2, 3) + Pos(2, 12) + Pos(2, 12) + c + "x"},
      {"after the caller's Enter the cursor waits in the sysop's window",
       [](SplitChatTest* t) {
         t->Sysop("A");
         t->CallerTypes("x\r");
         t->Sysop("B");
       },
       Pos(2, 2) + y + "A" + Pos(2, 12) + c + "x" + Pos(2, 13) + Pos(3, 2) + Pos(3, 2) + y + "B"},
      {"Backspace after ABC erases the C",
       [](SplitChatTest* t) { t->Sysop("ABC\b"); },
       Pos(2, 2) + y + "A" + Pos(3, 2) + y + "B" + Pos(4, 2) + y + "C" + Pos(5, 2) + Erase(1)},
      {"Backspace at the window's first column does nothing",
       [](SplitChatTest* t) {
         t->Sysop("\b");
         t->CallerTypes("\b\b");
       },
       ""},
      {"the ninth Enter scrolls the sysop's window: the last two lines on rows 2 and 3, typing on row 4",
       [](SplitChatTest* t) {
         t->Sysop("\r\r\r\r\r\r\rAB\rCD\rE");
       },
       [&] {
         std::string s;
         for (int row = 3; row <= 9; ++row) s += Pos(2, row) + Pos(2, 12);
         s += Pos(2, 9) + y + "A" + Pos(3, 9) + y + "B" + Pos(2, 10) + Pos(2, 12);
         s += Pos(2, 10) + y + "C" + Pos(3, 10) + y + "D" + Pos(2, 11) + ScrollBytes(2, 10, y, "AB", "CD") +
              Pos(2, 12);
         return s + Pos(2, 4) + y + "E";
       }()},
      {"the caller's window scrolls at its tenth Enter and goes on at row 14",
       [](SplitChatTest* t) {
         t->CallerTypes("\r\r\r\r\r\r\r\rPQ\rRS\rT");
       },
       [&] {
         std::string s;
         for (int row = 13; row <= 20; ++row) s += Pos(2, row) + Pos(2, 2);
         s += Pos(2, 20) + c + "P" + Pos(3, 20) + c + "Q" + Pos(2, 21) + Pos(2, 2);
         s += Pos(2, 21) + c + "R" + Pos(3, 21) + c + "S" + Pos(2, 22) +
              ScrollBytes(12, 21, c, "PQ", "RS") + Pos(2, 2);
         s += Pos(2, 14) + c + "T";
         return s;
       }()},
      {"the 78th character without a blank starts a new line with itself",
       [a77](SplitChatTest* t) { t->Sysop(a77 + "b"); },
       typed77 + Pos(2, 3) + y + Pos(2, 3) + y + "b"},
      {"after HELLO WORLD at column 79 the next letter takes WORLD to the new line",
       [hello](SplitChatTest* t) { t->Sysop(hello + "!"); },
       typed_hello + Pos(79, 2) + Erase(5) + Pos(2, 3) + y + "WORLD" + Pos(7, 3) + y + "!"},
      {"a blank at column 79 starts a new line and stands at its first column",
       [a77](SplitChatTest* t) { t->Sysop(a77 + " b"); },
       typed77 + Pos(2, 3) + y + Pos(2, 3) + y + " " + Pos(3, 3) + y + "b"},
      {"Tab and other control codes are not shown",
       [](SplitChatTest* t) {
         t->Sysop(std::string("\t\x01\x7") + "A");
         t->CallerTypes(std::string("\t\x01\x07\x00\x1A", 5) + "x");
       },
       Pos(2, 2) + y + "A" + Pos(2, 12) + c + "x"},
      {"extended keys without a use in the chat show nothing",
       [](SplitChatTest* t) {
         t->SysopKey(Extended(kF5));
         t->SysopKey(Extended(72));
         t->Sysop("A");
       },
       Pos(2, 2) + y + "A"},
      {"the caller's Esc is dropped and the chat goes on",
       [](SplitChatTest* t) {
         t->CallerTypes("\x1B");
         t->CallerTypes("x");
         t->Sysop("A");
       },
       Pos(2, 12) + c + "x" + Pos(2, 2) + y + "A"},
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    marks.clear();
    caller->from_pc.clear();
    Mark();
    s.play(this);
    Mark();
    RunChat();
    EXPECT_EQ(Sent(0, 1), s.want);
  }
}

// The picture both sides see: the caller's bytes drawn by the door's own ANSI
// interpreter give the same rows as the sysop's screen at that moment.
TEST_F(SplitChatTest, BothScreensShowTheSameWindows) {
  std::vector<std::string> sysop_screen;
  Sysop("Hello caller\r");
  CallerTypes("Hi sysop\r");
  Sysop("ABC\b");
  CallerTypes("How are you");
  Mark();
  Look([&] {
    for (int r = 1; r <= 25; ++r) sysop_screen.push_back(ScreenRow(r));
  });
  RunChat();
  const std::vector<std::string> seen = CallerScreen(0);
  EXPECT_EQ(seen, sysop_screen);
  EXPECT_EQ(WindowText(seen[1]), "Hello caller");
  EXPECT_EQ(WindowText(seen[2]), "AB");
  EXPECT_EQ(WindowText(seen[11]), "Hi sysop");
  EXPECT_EQ(WindowText(seen[12]), "How are you");
  EXPECT_EQ(seen[10].substr(59, 13), "Sysop Sam    ");
  EXPECT_EQ(seen[21].substr(59, 13), "Zed Tester   ");
  EXPECT_EQ(seen[0].substr(0, 11), "SPLIT FRAME");
  EXPECT_EQ(testing_support::ScreenAttr(2, 2), 0x0E);
}

// Texts the BBS's code expander would act on, typed by the caller (and one as the
// caller's handle): wherever the chat shows them again, as the word the wrap
// carries or the lines a scroll draws again, they stand as typed and do nothing.
TEST_F(SplitChatTest, TypedCodesAreShownAsTyped) {
  const std::string codes[] = {"@HANGUP@",   "@CLS@",      "@PAUSE@",    "@GOTOXY:5,5@", "@CONFNAME@",
                               "@X1Fblue",   "@DELAY:50@", "@USERNAME@", "@x1F@X1F",    "x@NODE@:A9@"};
  Door().Strings[70] = "PAUSE PROMPT";
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    marks.clear();
    caller->from_pc.clear();
    caller->dtr_drops = 0;
    const uint64_t start = clock->Millis();
    // Carried by the wrap: the code is the last word when the line is full.
    const std::string carried = std::string(77 - code.size() - 1, 'w') + " " + code;
    Mark();
    CallerTypes(carried + "!");
    Mark();
    // Drawn again by a scroll: the code on the tenth line, then the tenth Enter.
    CallerTypes("\r\r\r\r\r\r\r\r" + code + "\r");
    Mark();
    RunChat();
    const std::string sent = Sent(0);
    std::vector<std::string> seen = CallerScreen(1);
    EXPECT_EQ(WindowText(seen[11]), std::string(77 - code.size() - 1, 'w')) << "the line the word left";
    EXPECT_EQ(WindowText(seen[12]), code + "!") << "the word carried";
    seen = CallerScreen(2);
    EXPECT_EQ(WindowText(seen[11]), "");
    EXPECT_EQ(WindowText(seen[12]), code) << "the line drawn again";
    EXPECT_NE(sent.find(Pos(2, 13) + kCallerColour + code + Pos(code.size() + 2, 13) + kCallerColour + "!"),
              std::string::npos)
        << "the carried word";
    EXPECT_NE(sent.find(Pos(2, 13) + kCallerColour + code + Pos(2, 2)), std::string::npos) << "the scroll";
    EXPECT_EQ(caller->dtr_drops, 0) << "no hang-up";
    EXPECT_EQ(sent.find("PAUSE PROMPT"), std::string::npos);
    EXPECT_EQ(sent.find(kEsc + "[2J"), sent.size() - 9) << "the only clear screen is the chat's end";
    EXPECT_EQ(sent.find(kEsc + "[1;37;44m"), std::string::npos);
    EXPECT_EQ(sent.find("Zed Tester"), std::string::npos);
    EXPECT_LT(clock->Millis() - start, 10000u) << "no delay";
  }
}

TEST_F(SplitChatTest, TheNamesAreShownAsTheyAreStored) {
  const struct {
    std::string sysop, handle, sysop_shown, handle_shown;
  } cases[] = {
      {"Sysop Sam", "Zed Tester", "Sysop Sam    ", "Zed Tester   "},
      {"@X1FSam", "@HANGUP@", "@X1FSam      ", "@HANGUP@     "},
      {"@CLS@", "@PAUSE@@PAUSE@x", "@CLS@        ", "@PAUSE@@PAUSE"},
      {"A very long sysop name", "@GOTOXY:1,1@", "A very long s", "@GOTOXY:1,1@ "},
  };
  Door().Strings[70] = "PAUSE PROMPT";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    caller->from_pc.clear();
    caller->dtr_drops = 0;
    PutText(Config().b(), 31, 30, c.sysop);
    PutText(Caller().b(), 0, 30, c.handle);
    RunChat();
    EXPECT_EQ(caller->from_pc, kEsc + "[2J" + kEsc + "[HSPLIT FRAME\r\n" + Pos(60, 11) + c.sysop_shown + Pos(60, 22) +
                                   c.handle_shown + kEsc + "[2J" + kEsc + "[H\r\n");
    EXPECT_EQ(caller->dtr_drops, 0);
  }
}

TEST_F(SplitChatTest, OnlyTheSysopEndsTheChat) {
  const struct {
    const char* name;
    uint16_t key;
  } ends[] = {{"Esc", kEscKey}, {"F1", Extended(kF1)}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    marks.clear();
    caller->from_pc.clear();
    Mark();
    // Whatever the caller sends, the chat goes on to the sysop's key.
    CallerTypes("\x1B");
    CallerTypes("x");
    CallerTypes("\x1B\x1B\x1B");
    CallerTypes(std::string("\x1B[2~\x03\x04\x1A", 7));
    Sysop("k");
    // The key that ends the chat comes with a caller's character: that one is
    // still shown, in the last pass.
    const uint64_t at = Next();
    script->ScriptKey(at, e.key);
    script->At(at, [this] { caller->Put("z"); });
    SplitChat();
    EXPECT_EQ(Sent(0), Pos(2, 12) + kCallerColour + "x" + Pos(2, 2) + kSysopColour + "k" + Pos(3, 12) +
                           kCallerColour + "z" + kEsc + "[2J" + kEsc + "[H\r\n");
  }
}

// The caller's terminal sends its cursor and function keys as ESC sequences: they
// are dropped whole; a sequence cut short gives the caller's next text back.
TEST_F(SplitChatTest, TheCallersKeySequencesAreDropped) {
  const struct {
    const char* name;
    std::vector<std::string> bytes;  // one moment each
    std::string shown;
  } cases[] = {
      {"cursor keys", {"\x1B[A\x1B[B\x1B[C\x1B[Dok"}, "ok"},
      {"function and page keys", {"\x1BOP\x1B[5~\x1B[11;2~ok"}, "ok"},
      {"an Esc alone before a letter", {"\x1Bxy"}, "xy"},
      {"cut short, then text a second later", {"\x1B[", "", "", "", "", "", "", "", "", "", "", "Hi"}, "Hi"},
      {"cut short after a parameter", {"\x1B[12", "", "", "", "", "", "", "", "", "", "", "Hi"}, "Hi"},
      {"an Esc as the last byte", {"\x1B"}, ""},
      {"a sequence that never ends is text after 16 bytes", {"\x1B[" + std::string(20, '1')}, "1111"},
      {"control bytes inside a sequence", {"\x1B[1\tHi"}, "Hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marks.clear();
    caller->from_pc.clear();
    Mark();
    for (const std::string& b : c.bytes) CallerTypes(b);
    Mark();
    RunChat();
    std::string want;
    for (size_t i = 0; i < c.shown.size(); ++i) want += Pos(static_cast<int>(i) + 2, 12) + kCallerColour + c.shown[i];
    EXPECT_EQ(Sent(0, 1), want);
    EXPECT_FALSE(CommCharWaiting());
  }
}

// With the clock a hundred times as fast, the rest of a caller's sequence may
// still take its second of the host's time: 5 s of the clock here.
class FastSplitChatTest : public SplitChatTest {
 protected:
  int ClockRate() const override { return 100; }
};

TEST_F(FastSplitChatTest, TheRestOfASequenceMayTakeItsRealSecond) {
  Mark();
  CallerTypes("\x1B");
  for (int i = 0; i < 50; ++i) Next();
  CallerTypes("[Aok");
  Mark();
  RunChat();
  const std::string want = Pos(2, 12) + kCallerColour + "o" + Pos(3, 12) + kCallerColour + "k";
  EXPECT_EQ(Sent(0, 1), want);
}

TEST_F(SplitChatTest, AltQSwitchesCaptureOnAndOff) {
  const std::string capture = dir + "/KOLCAP.1";
  bool on_between = false;
  Sysop("a");
  SysopKey(Extended(kAltQ));
  Look([&] { on_between = Drop().CaptureOn() && Door().CaptureFile && Door().CaptureFile->IsOpen(); });
  Sysop("b");
  CallerTypes("@HANGUP@");
  SysopKey(Extended(kAltQ));
  Sysop("c");
  RunChat();
  EXPECT_TRUE(on_between);
  EXPECT_FALSE(Drop().CaptureOn());
  EXPECT_FALSE(Door().CaptureFile);
  // The copy holds what went out while capture was on, colour codes removed and
  // the caller's text as typed.
  std::string want = Pos(3, 2) + "b";
  for (int i = 0; i < 8; ++i) want += Pos(2 + i, 12) + "@HANGUP@"[i];
  EXPECT_EQ(ReadFile(capture), want);
  EXPECT_EQ(caller->dtr_drops, 0);
}

TEST_F(SplitChatTest, AltVShowsAFileAndDrawsTheChatAgain) {
  WriteFile(dir + "/TEXT/NEWS.PCB", "Fresh news\r\n");
  Door().Strings[72] = "Sysop picks a file";
  Door().Strings[73] = "Here it is";
  Door().Strings[70] = "Press a key";
  bool paging_after = true;
  Sysop("Hi\r");
  CallerTypes("Yo");
  Mark();
  SysopKey(Extended(kAltV));
  Sysop("C:\\TEXT\\NEWS\r");
  Sysop(" ");  // the pause after the file
  Look([&] { paging_after = Door().PagingOn; });
  Mark();
  CallerTypes("!");
  Mark();
  RunChat();
  EXPECT_EQ(Sent(0, 1), "Sysop picks a file\r\nHere it is\r\nFresh news\r\nPress a key " + Erase(78) +
                            kEsc + "[2J" + kEsc + "[HSPLIT FRAME\r\n" + Pos(60, 11) + "Sysop Sam    " + Pos(60, 22) +
                            "Zed Tester   " + Pos(2, 2) + kSysopColour + "Hi" + Pos(2, 3) + kSysopColour + Pos(2, 12) +
                            kCallerColour + "Yo");
  EXPECT_EQ(Sent(1, 2), Pos(4, 12) + kCallerColour + "!");
  EXPECT_FALSE(paging_after) << "the viewer and the frame's display leave paging on";
  const std::vector<std::string> seen = CallerScreen(2);
  EXPECT_EQ(WindowText(seen[1]), "Hi");
  EXPECT_EQ(WindowText(seen[11]), "Yo!");
  EXPECT_EQ(seen[21].substr(59, 13), "Zed Tester   ");
}

// While the chat runs nothing shown in it pauses for a page: a long file shown
// with Alt-V runs through, and the chat's paging is as it was afterwards.
TEST_F(SplitChatTest, AFileShownInTheChatDoesNotPage) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "News line " + std::to_string(i) + "\r\n";
  WriteFile(dir + "/TEXT/LONG.PCB", text);
  Door().Strings[71] = "MORE-PROMPT";
  Door().Strings[70] = "Press a key";
  bool paging_after = true;
  Mark();
  SysopKey(Extended(kAltV));
  Sysop("C:\\TEXT\\LONG\r");
  Sysop(" ");  // the viewer's own pause after the file
  Look([&] { paging_after = Door().PagingOn; });
  CallerTypes("!");
  RunChat();
  const std::string sent = Sent(0);
  EXPECT_EQ(sent.find("MORE-PROMPT"), std::string::npos);
  EXPECT_NE(sent.find("News line 60"), std::string::npos);
  EXPECT_NE(sent.find(kCallerColour + "!"), std::string::npos) << "the space went to the viewer's pause";
  EXPECT_FALSE(paging_after);
}

TEST_F(SplitChatTest, AltRDrawsTheFrameTheNamesAndTheLinesAgain) {
  Sysop("one\rtwo");
  CallerTypes("three");
  Mark();
  SysopKey(Extended(kAltR));
  Mark();
  Sysop("!");
  Mark();
  RunChat();
  EXPECT_EQ(Sent(0, 1), kEsc + "[2J" + kEsc + "[HSPLIT FRAME\r\n" + Pos(60, 11) + "Sysop Sam    " + Pos(60, 22) + "Zed Tester   " +
                            Pos(2, 2) + kSysopColour + "one" + Pos(2, 3) + kSysopColour + "two" + Pos(2, 12) +
                            kCallerColour + "three");
  EXPECT_EQ(Sent(1, 2), Pos(5, 3) + kSysopColour + "!");
  const std::vector<std::string> seen = CallerScreen(2);
  EXPECT_EQ(WindowText(seen[1]), "one");
  EXPECT_EQ(WindowText(seen[2]), "two!");
  EXPECT_EQ(WindowText(seen[11]), "three");
  EXPECT_EQ(seen[10].substr(59, 13), "Sysop Sam    ");
  EXPECT_FALSE(Door().InChat);
}

// The sysop's keys go through the time check, as every key the door waits for.
TEST_F(SplitChatTest, TheSysopsKeysRunTheTimeCheck) {
  Door().TimeAllowance = 600;
  // 10:08: two minutes left, the warning; 10:11: no time left.
  script->ScriptKey(8 * 60000, 'a');
  script->ScriptKey(11 * 60000, 'b');
  script->ScriptKey(12 * 60000, kEscKey);  // (only reached when the keys were not checked)
  marks.push_back(0);
  Door().Strings[199] = "Less than three minutes left!";
  EXPECT_EQ(ExitCodeOf([] { SplitChat(); }), 0);
  EXPECT_TRUE(Noticed("\xFE Usertime expired"));
  EXPECT_FALSE(Door().InChat);
  const std::string sent = caller->from_pc;
  const size_t warning = sent.find("Less than three minutes left!");
  ASSERT_NE(warning, std::string::npos);
  EXPECT_LT(warning, sent.find(Pos(2, 2) + kSysopColour + "a"));
  EXPECT_EQ(sent.find(kSysopColour + "b"), std::string::npos);
}

// A caller or a sysop who never stops typing: the lines wrap and the windows
// scroll, the door never reads outside a line, and the chat ends at the sysop's Esc.
TEST_F(SplitChatTest, FloodsOfTypingWrapAndScroll) {
  const std::string full(77, 'q'), part(67, 'q');  // 10,000 = 129 lines of 77 and one of 67
  const struct {
    const char* name;
    bool caller_types;
    std::vector<std::string> rows;  // window rows after the flood
  } cases[] = {
      // The caller's window scrolls every eight lines after the first ten: lines 120
      // and 121 on rows 12 and 13, 122 to 129 on rows 14 to 21.
      {"caller", true, {full, full, full, full, full, full, full, full, full, part}},
      // The sysop's every seven after the first nine: 126 and 127 on rows 2 and 3,
      // 128 and 129 on rows 4 and 5.
      {"sysop", false, {full, full, full, part, "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marks.clear();
    caller->from_pc.clear();
    if (c.caller_types) {
      CallerTypes(std::string(10000, 'q'));
    } else {
      for (int i = 0; i < 10000; ++i) script->ScriptKey(moment + 1, 'q');
      Next();
    }
    Mark();
    RunChat();
    const std::vector<std::string> seen = CallerScreen(0);
    const int first = c.caller_types ? 12 : 2;
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(WindowText(seen[first - 1 + i]), c.rows[i]) << "row " << first + i;
    EXPECT_FALSE(CommCharWaiting());
  }
}

TEST_F(SplitChatTest, FloodsOfBackspaceEraseOnlyWhatIsThere) {
  CallerTypes("AB");
  Mark();
  CallerTypes(std::string(10000, '\b'));
  for (int i = 0; i < 300; ++i) Sysop("\b");
  Mark();
  CallerTypes("C");
  Sysop("D");
  Mark();
  RunChat();
  EXPECT_EQ(Sent(0, 1), Pos(4, 12) + Erase(1) + Pos(3, 12) + Erase(1));
  EXPECT_EQ(Sent(1, 2), Pos(2, 12) + kCallerColour + "C" + Pos(2, 2) + kSysopColour + "D");
}

// Every byte value from the caller, again and again, between the sysop's Enters:
// the chat takes them all without reading outside a line.
TEST_F(SplitChatTest, EveryByteValueFromTheCaller) {
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>((b * 7 + round) & 0xFF);
  CallerTypes(bytes);
  Sysop("\r\r\b\r");
  CallerTypes(bytes);
  Mark();
  RunChat();
  EXPECT_FALSE(CommCharWaiting());
  const std::vector<std::string> seen = CallerScreen(0);
  EXPECT_EQ(seen[10].substr(59, 13), "Sysop Sam    ");
  EXPECT_EQ(seen[21].substr(59, 13), "Zed Tester   ");
  EXPECT_EQ(caller->dtr_drops, 0);
}

// A long frame, drawn again while paging is on (as every display leaves it, the
// file viewer's too), never stops the chat at a more prompt.
TEST_F(SplitChatTest, ALongFrameNeverStopsAtAMorePrompt) {
  std::string frame;
  for (int i = 1; i <= 30; ++i) frame += "frame line " + std::to_string(i) + "\r\n";
  WriteFile(dir + "/TEXT/SPLIT.PCB", frame);
  WriteFile(dir + "/TEXT/NEWS.PCB", "Fresh news\r\n");
  Door().Strings[71] = "MORE PROMPT";
  Door().Strings[70] = "Press a key";
  const struct {
    const char* name;
    std::function<void(SplitChatTest*)> keys;
  } cases[] = {
      {"Alt-R", [](SplitChatTest* t) { t->SysopKey(Extended(kAltR)); }},
      {"Alt-V", [](SplitChatTest* t) {
         t->SysopKey(Extended(kAltV));
         t->Sysop("C:\\TEXT\\NEWS\r ");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    caller->from_pc.clear();
    c.keys(this);
    Sysop("A");
    EXPECT_EQ(ExitCodeOf([this] { RunChat(); }), -1);
    EXPECT_EQ(caller->from_pc.find("MORE PROMPT"), std::string::npos);
    EXPECT_NE(caller->from_pc.find(kSysopColour + "A"), std::string::npos);
  }
}

// A string-table entry of blanks gives no colour prefix (its first "word" would be
// a blank before every character).
TEST_F(SplitChatTest, AnEntryOfBlanksGivesNoPrefix) {
  Door().Strings[9] = "   ";
  Door().Strings[10] = "";
  Mark();
  Sysop("A");
  CallerTypes("b");
  Mark();
  RunChat();
  EXPECT_EQ(Sent(0, 1), Pos(2, 2) + "A" + Pos(2, 12) + "b");
}

}  // namespace

}  // namespace vellomar
