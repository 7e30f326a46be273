/*
 * Checks the cursor sequences, the line input and the two prompts built on them. MorePrompt and
 * PausePrompt show a text from Door().Strings, read the answer and blank the line as EraseBack
 * does; the more prompt leaves its result in PagingOn and OutputStopped. Answers are typed ahead,
 * so a prompt must take its own keys and no more: unread() shows what is left, and sent holds
 * text, echo and erase in order.
 */
#include "output/prompts.h"

#include <algorithm>
#include <string>

#include "door/door_session.h"
#include "output/output_pipeline.h"
#include "platform/bios/video.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;

const std::string kEsc = "\x1B";

class PromptsTest : public OutputTest {};

TEST_F(PromptsTest, CursorSequencesAreSentLikeAnyText) {
  RemoteFossilCaller();
  OpenCapture();
  UserByte(user_at::kPageLength, 25);
  CursorBack(3);
  // The column comes first here, but the sequence puts the row first: column 10, row 5 becomes ESC
  // [5;10H. The local cursor counts from 0, so column 1, row 25 ends at 0, 24.
  CursorTo(10, 5);
  CursorTo(1, 25);
  const std::string want = kEsc + "[3D" + kEsc + "[5;10H" + kEsc + "[25;1H";
  EXPECT_EQ(sent, want);
  EXPECT_EQ(Captured(), want);
  EXPECT_EQ(pc::Video().cursor_x, 0);
  EXPECT_EQ(pc::Video().cursor_y, 24);
}

TEST_F(PromptsTest, EraseBackBlanksAndReturns) {
  RemoteFossilCaller();
  OpenCapture();
  EraseBack(78);
  const std::string want = kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D";
  EXPECT_EQ(sent, want);
  EXPECT_EQ(Captured(), want);
  EXPECT_EQ(Door().LineCounter, 1);  // no line counted
}

// A caller without ANSI gets the same erase without a cursor sequence: the
// backspaces and blanks, raw, on every channel; an ANSI caller in any letter case
// gets the sequence.
TEST_F(PromptsTest, EraseBackForAPlainTextCallerHoldsNoEscape) {
  const struct {
    const char* graphics;
    std::string want;
  } cases[] = {
      {"ASC", std::string(5, '\b') + std::string(5, ' ') + std::string(5, '\b')},
      {"", std::string(5, '\b') + std::string(5, ' ') + std::string(5, '\b')},
      {"RIP", std::string(5, '\b') + std::string(5, ' ') + std::string(5, '\b')},
      {"ans", kEsc + "[5D" + std::string(5, ' ') + kEsc + "[5D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphics);
    RemoteFossilCaller();
    OpenCapture();
    Drop().SetGraphics(c.graphics);
    sent.clear();
    EraseBack(5);
    EXPECT_EQ(sent, c.want);
    EXPECT_EQ(Captured(), c.want);
  }
}

// The sequence EraseBack(78) sends.
const std::string kErase78 = kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D";

struct ReadLineCase {
  const char* name;
  int max;
  std::string typed;
  std::string result;
  std::string echo;
};

// A character past the maximum is read and forgotten without taking a place: with a maximum of 2,
// ABC and two backspaces leave an empty line, and D is then the whole result. A backspace on an
// empty line has no echo, so it cannot rub out what stands before the input.
TEST_F(PromptsTest, ReadLineThroughTheCallersWire) {
  const ReadLineCase cases[] = {
      {"past the maximum nothing is kept or echoed", 2, "ABC\r", "AB", "AB"},
      {"backspace removes and echoes BS blank BS", 2, "A\bB\r", "B", "A\b \bB"},
      {"backspace on an empty line sends nothing", 2, "\b\b\r", "", ""},
      {"the position is held at M + 1", 2, "ABC\b\bD\r", "D", "AB\b \b\b \bD"},
      {"Enter alone", 5, "\r", "", ""},
      {"127 and Tab are ordinary characters", 3, "\x7F\tZQ\r", "\x7F\tZ", "\x7F\tZ"},
      {"BEL and a cursor sequence carry no character", 4, "a\x07" "\x1B[Ab\r", "ab", "ab"},
      {"colour codes are echoed raw", 6, "@X1F!\r", "@X1F!", "@X1F!"},
      {"nothing is kept with a maximum of 0", 0, "A\r", "", ""},
      {"a negative maximum keeps nothing", -3, "A\b\r", "", ""},
      {"characters after Enter stay unread", 5, "ok\rmore", "ok", "ok"},
  };
  for (const ReadLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    TypingFossilCaller(c.typed);
    EXPECT_EQ(ReadLine(c.max), c.result);
    EXPECT_EQ(sent, c.echo);
    size_t enter = c.typed.find('\r');
    // Reading stops at the Enter, which each case has; what follows it stays for the next read.
    EXPECT_EQ(unread(), c.typed.substr(enter + 1));
  }
}

TEST_F(PromptsTest, ReadLineKeepsAtMost255Characters) {
  // The 1000 asked for is held to 255; the 45 characters beyond are read without an echo until the
  // Enter.
  TypingFossilCaller(std::string(300, 'x') + "\r");
  EXPECT_EQ(ReadLine(1000), std::string(255, 'x'));
  EXPECT_EQ(sent, std::string(255, 'x'));
}

TEST_F(PromptsTest, ReadLineTakesTheSysopsKeysToo) {
  TypingFossilCaller("");
  // The first number is the time in milliseconds at which the key comes. The low byte of the key
  // is its character, 61h for a, and 0 for a key that has none.
  console->ScriptKey(0, 0x1E61);   // a
  console->ScriptKey(10, 0x3E00);  // F4: an extended key without a sysop function, no character
  console->ScriptKey(20, 0x0E08);  // Backspace
  console->ScriptKey(30, 0x3062);  // b
  console->ScriptKey(40, 0x1C0D);  // Enter
  EXPECT_EQ(ReadLine(10), "b");
  EXPECT_EQ(sent, "a\b \bb");
}

struct MoreCase {
  std::string typed;
  bool paging_on;
  bool stopped;
};

TEST_F(PromptsTest, MorePromptActsOnItsAnswer) {
  // N in either letter case stops the output and leaves paging on; NS turns paging off and lets
  // the output go on. Other answers, such as NX or a blank before the N, go on with paging.
  const MoreCase cases[] = {
      {"NS\r", false, false}, {"ns\r", false, false}, {"nS\r", false, false}, {"Ns\r", false, false},
      {"N\r", true, true},    {"n\r", true, true},    {"\r", true, false},    {"Y\r", true, false},
      {"NSX\r", false, false},  // the third character is ignored
      {"NX\r", true, false},   {"S\r", true, false},   {" N\r", true, false},
  };
  Door().Strings[71] = "More (Y/n/ns)?";
  for (const MoreCase& c : cases) {
    SCOPED_TRACE(c.typed);
    sent.clear();
    // An earlier NS turned paging off and an earlier N set the stop, so both are set anew for the
    // case.
    Door().PagingOn = true;
    Door().OutputStopped = false;
    TypingFossilCaller(c.typed);
    MorePrompt();
    EXPECT_EQ(Door().PagingOn, c.paging_on);
    EXPECT_EQ(Door().OutputStopped, c.stopped);
    const std::string echo = c.typed.substr(0, std::min<size_t>(2, c.typed.find('\r')));
    EXPECT_EQ(sent, "More (Y/n/ns)? " + echo + kErase78);
  }
}

TEST_F(PromptsTest, PausePromptWaitsForOneKeyAndBlanksItsLine) {
  Door().Strings[70] = "Press any key";
  TypingFossilCaller("xy");
  // From column 1 the text and then its 78 blanks stay inside row 4, so the erase leaves the row
  // empty and the cursor where it began.
  pc::GotoXY(1, 4);
  PausePrompt();
  EXPECT_EQ(sent, "Press any key " + kErase78);  // the key itself is not echoed
  EXPECT_EQ(unread(), "y");
  EXPECT_EQ(testing_support::ScreenRow(4), std::string(80, ' '));
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 4);
}

TEST_F(PromptsTest, PausePromptReturnsOnTheSysopsKey) {
  Door().Strings[70] = "Pause";
  TypingFossilCaller("");
  console->ScriptKey(5000, 0x1C0D);
  PausePrompt();
  // The caller types nothing, so the wait lasts until the scripted key, on the test's clock.
  EXPECT_EQ(clock->Millis(), 5000u);
  EXPECT_EQ(sent, "Pause " + kErase78);
}

// A pause code in a prompt's own text (the PAUSE code, Ctrl-A) would start the
// prompt again before any key is read, without end: the prompt shows once and
// waits once.
struct OwnTextCase {
  const char* name;
  bool more;  // the more prompt (entry 72), else the pause prompt (entry 71)
  std::string text;
  std::string typed;
  std::string shown;
  std::string unread;
};

TEST_F(PromptsTest, APauseCodeInAPromptsOwnTextIsSkipped) {
  const OwnTextCase cases[] = {
      {"pause prompt, PAUSE code", false, "P@PAUSE@Q", "xy", "PQ ", "y"},
      {"pause prompt, Ctrl-A", false, "P\x01Q", "xy", "PQ ", "y"},
      {"pause prompt, two codes", false, "@PAUSE@\x01!", "ab", "! ", "b"},
      {"more prompt, PAUSE code", true, "More@PAUSE@?", "\rz", "More? ", "z"},
      {"more prompt, Ctrl-A", true, "\x01More?", "NS\r", "More? NS", ""},
  };
  for (const OwnTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    Door().PagingOn = true;
    // The strings are counted from 0 here, so entry 72 is index 71.
    Door().Strings[c.more ? 71 : 70] = c.text;
    TypingFossilCaller(c.typed);
    if (c.more) {
      MorePrompt();
    } else {
      PausePrompt();
    }
    EXPECT_EQ(sent, c.shown + kErase78);
    EXPECT_EQ(unread(), c.unread);
  }
  EXPECT_FALSE(Door().PagingOn);  // the last more prompt's NS
  // Outside the prompt's text, the code pauses again.
  sent.clear();
  Door().Strings[70] = "Go on";
  TypingFossilCaller("k");
  PrintLine("a@PAUSE@b");
  // The pause runs while the line is being expanded, so the prompt and its erase come before the
  // a. The length is 6 for the prompt, then the erase, then 2 for ab, which leaves the line end
  // out.
  EXPECT_EQ(sent.substr(0, 6 + kErase78.size() + 2), "Go on " + kErase78 + "ab");
  EXPECT_EQ(unread(), "");
}

TEST_F(PromptsTest, PromptsWithoutStringTableShowABlank) {
  TypingFossilCaller("\r");
  MorePrompt();
  // With no entry in the table the prompt's text is empty, and the blank that follows the text is
  // sent alone.
  EXPECT_EQ(sent, " " + kErase78);
  EXPECT_TRUE(Door().LineCounter == 1);
}

}  // namespace

}  // namespace vellomar
