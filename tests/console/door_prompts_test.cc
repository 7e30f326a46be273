// The door author's prompts and key waits: the line input with its filter, erase
// keys, initial value and time-out; the yes/no question and the hot-key menu; the
// timed key that keeps the call's inactivity limit; and what a door learns of the
// sysop's chats and keys during its waits. A local logon, the sysop's keys typed
// on the PC keyboard, the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/door_session.h"
#include "platform/bios/keyboard.h"
#include "tests/supervision/waiting_door.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

using waiting_door::Extended;
using waiting_door::WaitingDoorTest;

constexpr uint16_t kF1 = 59 << 8, kAltC = 46 << 8;

// The BIOS code of a plain character key (the scan code does not matter here).
uint16_t Key(char c) { return static_cast<uint16_t>(0x1000 | static_cast<uint8_t>(c)); }

class DoorPromptsTest : public WaitingDoorTest {
 protected:
  void SetUp() override {
    WaitingDoorTest::SetUp();
    testing_support::WriteFile(dir + "/CHATSTAR.PCB", "Line chat one\r\n");
    PutText(Config().b(), 4643 + 61, 60, dir);
  }
  // Back to the start of a call between table rows.
  void NewCase() {
    ResetDoorSession();
    pc::Keyboard() = pc::KeyboardState{};
    StartCall();
    PutText(Config().b(), 4643 + 61, 60, dir);
  }
  void Type(const std::string& keys) {
    for (char c : keys) pc::PushKey(Key(c));
  }
  // A line chat the sysop opens with F1, types "hi" in and closes with F1.
  void Chat() {
    pc::PushKey(kF1);
    Type("hi");
    pc::PushKey(kF1);
  }
};

TEST_F(DoorPromptsTest, InputLineEditsAsTheCallerSees) {
  // The line input of a case: the maximum, the initial value, the filter, the
  // upper case and hidden switches.
  auto input = [](int max, std::string initial = "", std::string allowed = "", bool upper = false,
                  bool hidden = false) {
    LineInput in;
    in.max_length = max;
    in.initial = std::move(initial);
    in.allowed = std::move(allowed);
    in.upper_case = upper;
    in.hidden = hidden;
    return in;
  };
  const struct {
    const char* name;
    LineInput input;
    std::string keys, line, shown;
  } cases[] = {
      {"DEL erases like Backspace", input(60), "ab\x7F" "c\b" "d\r", "ad", "ad"},
      {"Ctrl-U and Ctrl-X erase the line", input(60), "abc\x15xy\x18z\r", "z", "z"},
      {"the filter drops what it does not allow", input(10, "", "0123456789"), "1a2-3\r", "123", "123"},
      {"letters stored and shown in upper case", input(10, "", "ABC", true), "abcd\r", "ABC", "ABC"},
      {"the initial value is editable", input(10, "hello"), "\b\bp!\r", "help!", "help!"},
      {"at most the maximum is kept", input(3), "abcdef\r", "abc", "abc"},
      {"hidden input shows stars", input(10, "", "", false, true), "pw\r", "pw", "**"},
      {"control characters are no text", input(60), "a\x01\tb\r", "ab", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    Type(c.keys);
    std::string line;
    EXPECT_TRUE(InputLine(c.input, &line));
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(testing_support::ScreenRow(1).substr(0, c.shown.size() + 1), c.shown + " ")
        << testing_support::ScreenText();
  }
}

TEST_F(DoorPromptsTest, InputLineGivesUpAtItsTimeOutWithWhatWasTyped) {
  At(10, 0, 0);
  Type("ab");
  LineInput input;
  input.timeout_seconds = 30;
  std::string line;
  EXPECT_FALSE(InputLine(input, &line));
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(Now(), "10:00:30");
}

// ReadLine keeps the rule of the BBS's own prompts (after a chat the line is
// submitted); the door's line input lets the caller go on typing.
TEST_F(DoorPromptsTest, AChatDoesNotEndTheLineInput) {
  Type("ab");
  Chat();
  Type("c\r");
  LineInput input;
  input.prompt = "Say: ";
  std::string line;
  EXPECT_TRUE(InputLine(input, &line));
  EXPECT_EQ(line, "abc");
  const SysopInterruption i = TakeSysopInterruption();
  EXPECT_TRUE(i.chat);
  EXPECT_FALSE(i.sysop_key);
  EXPECT_FALSE(TakeSysopInterruption());  // told once
  // The line is shown again after the chat, prompt and all.
  EXPECT_NE(testing_support::ScreenText().find("Say: abc"), std::string::npos) << testing_support::ScreenText();

  pc::Keyboard() = pc::KeyboardState{};
  Type("ab");
  Chat();
  Type("c\r");
  EXPECT_EQ(ReadLine(10), "ab");
}

TEST_F(DoorPromptsTest, YesNoTakesTheCallersAnswerNotTheChatsEnter) {
  const struct {
    const char* name;
    bool default_yes;
    bool chat_first;
    std::string keys;
    bool yes;
  } cases[] = {
      {"Enter takes the default yes", true, false, "\r", true},
      {"Enter takes the default no", false, false, "\r", false},
      {"other keys are asked again", true, false, "xqn", false},
      {"lower case answers", false, false, "y", true},
      {"a chat's Enter is no answer", true, true, "n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    if (c.chat_first) Chat();
    Type(c.keys);
    EXPECT_EQ(AskYesNo("Sure", c.default_yes), c.yes);
    EXPECT_NE(testing_support::ScreenText().find(c.yes ? "Yes" : "No"), std::string::npos);
  }
}

TEST_F(DoorPromptsTest, MenuPromptAnswersOneOfItsKeys) {
  const struct {
    const char* name;
    std::string keys;
    char enter_key;
    char answer;
  } cases[] = {
      {"other keys are ignored", "zxa", 0, 'A'},
      {"Enter gives the Enter key", "\r", 'q', 'Q'},
      {"Enter without an Enter key is ignored", "\rb", 0, 'B'},
      {"a chat's Enter is no answer", "", 'q', 'B'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    if (c.keys.empty()) {
      Chat();
      Type("b");
    }
    Type(c.keys);
    EXPECT_EQ(MenuPrompt("Choose: ", "abq", c.enter_key), c.answer);
  }
  At(10, 0, 0);
  EXPECT_EQ(MenuPrompt("Choose: ", "abq", 'q', 45), 0);
  EXPECT_EQ(Now(), "10:00:45");
}

// A door that asks again and again with a short time-out still loses a caller who
// types nothing: the five-minute limit counts on from one wait to the next.
TEST_F(DoorPromptsTest, TimedKeysKeepTheInactivityLimit) {
  At(10, 0, 30);
  int waits = 0;
  EXPECT_EQ(ExitCodeOf([&] {
              // 100 waits are more than half an hour: the limit must have come.
              for (int n = 0; n < 100; ++n) {
                EXPECT_EQ(GetKeyWithin(20), kTimedOut);
                ++waits;
              }
            }),
            0);
  EXPECT_TRUE(Noticed("\xFE User timeout"));
  EXPECT_GE(waits, 12);
  EXPECT_LE(Now(), "10:06:00");
  // A key within the time: the key, and the count starts again.
  NewCase();
  At(10, 0, 0);
  console->ScriptKey(clock->Millis() + 5000, Key('k'));
  EXPECT_EQ(GetKeyWithin(20), 'k');
  EXPECT_EQ(Now(), "10:00:05");
}

TEST_F(DoorPromptsTest, TheDoorLearnsOfTheSysopsOtherKeys) {
  pc::PushKey(kAltC);
  Type("a");
  EXPECT_EQ(GetKey(), 'a');
  const SysopInterruption i = TakeSysopInterruption();
  EXPECT_FALSE(i.chat);
  EXPECT_TRUE(i.sysop_key);
  // Cursor keys are the caller's, no interruption.
  pc::PushKey(Extended(72));
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(TakeArrow(), Arrow::kUp);
  EXPECT_EQ(TakeArrow(), Arrow::kNone);
  EXPECT_FALSE(TakeSysopInterruption());
}

}  // namespace

}  // namespace vellomar
