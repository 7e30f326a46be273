// The sysop-only writer with BBS colour codes.
#include <string>
#include <vector>

#include "console/local_console.h"
#include "platform/bios/video.h"
#include "tests/console/console_fixture.h"

namespace vellomar {

namespace {

using console_testing::ConsoleTest;
using console_testing::ScreenText;
using testing_support::ScreenAttr;

// Feeds texts with @ codes to LocalPrintCodes and checks the cells, their attributes and the
// cursor position. A code @X with two digits sets the background and then the foreground for the
// text after it, and @CLS@ clears the screen. Colours start at 0x07 in each call and stay apart
// from the ANSI interpreter behind LocalWrite, whose colours and half-read sequences must survive.
// Table cases call StartCase first because they share one screen.
struct Case {
  const char* name;
  std::string input;
  std::string shown;  // row 1 from column 1
  int attr;           // of every shown character
  int x, y;
};

class PrintCodesTest : public ConsoleTest {};

TEST_F(PrintCodesTest, ColourCodesAndText) {
  // An unrecognised background digit counts as 7 and a foreground one as 3, so @XZZ gives 0x73 and
  // @X1e gives 0x13. The background loses its high bit, turning 8F into 0x0F. An @ that starts no
  // code is dropped and the text after it is shown.
  const std::vector<Case> cases = {
      {"yellow on blue", "@X1Eab", "ab", 0x1E, 3, 1},
      {"both digits unrecognised", "@XZZab", "ab", 0x73, 3, 1},
      {"foreground digit unrecognised", "@X1Zab", "ab", 0x13, 3, 1},
      {"background digit unrecognised", "@XZ1ab", "ab", 0x71, 3, 1},
      {"small hexadecimal letter is no digit", "@X1eab", "ab", 0x13, 3, 1},
      {"bright background shows without its high bit", "@X8Fab", "ab", 0x0F, 3, 1},
      {"black on black", "@X00ab", "ab", 0x00, 3, 1},
      {"last code wins", "@X1E@X4Fab", "ab", 0x4F, 3, 1},
      {"code in small letters is no code", "@x2Aab", "x2Aab", 0x07, 6, 1},
      {"before any code", "ab", "ab", 0x07, 3, 1},
      {"stray @ is not shown", "a@b", "ab", 0x07, 3, 1},
      {"@ at the end", "ab@", "ab", 0x07, 3, 1},
      {"code cut short at the end", "ab@X1", "ab", 0x07, 3, 1},
      {"unclosed CLS", "@X07@CLSab", "CLSab", 0x07, 6, 1},
      {"CLS in small letters is no code", "@X07@cls@ab", "clsab", 0x07, 6, 1},
      {"ANSI is not interpreted", "\033[31mX", "\033[31mX", 0x07, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    LocalPrintCodes(c.input);
    // Reads one cell more than expected; the blank there proves that nothing else was printed.
    EXPECT_EQ(ScreenText(1, 1, c.shown.size() + 1), c.shown + " ");
    for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(ScreenAttr(static_cast<int>(i) + 1, 1), c.attr) << i;
    EXPECT_EQ(pc::WhereX(), c.x);
    EXPECT_EQ(pc::WhereY(), c.y);
  }
}

TEST_F(PrintCodesTest, ClearScreenCode) {
  for (const std::string code : {"@CLS@"}) {
    SCOPED_TRACE(code);
    StartCase();
    FillScreen('x', 0x1E);
    pc::GotoXY(10, 10);
    // The f at column 10 of row 10 must vanish with the fill, while the colour set before the
    // clear still applies to the z.
    LocalPrintCodes("@X1Ef" + code + "z");
    EXPECT_EQ(ScreenText(1, 1, 3), "z  ");
    EXPECT_EQ(ScreenAttr(1, 1), 0x1E);
    EXPECT_EQ(ScreenText(1, 10, 80), std::string(80, ' '));
    EXPECT_EQ(pc::WhereX(), 2);
    EXPECT_EQ(pc::WhereY(), 1);
  }
}

TEST_F(PrintCodesTest, LongTextLosesItsLastCharacters) {
  // Positions below 255 only: 254 characters of a 255-character text.
  for (size_t length : {254u, 255u, 300u}) {
    SCOPED_TRACE(length);
    StartCase();
    LocalPrintCodes(std::string(length, 'a'));
    // 254 characters fill three rows of 80 and put 14 on row 4, leaving the cursor in column 15.
    // Longer texts end at the same place.
    EXPECT_EQ(ScreenText(1, 4, 15), std::string(14, 'a') + " ");
    EXPECT_EQ(pc::WhereX(), 15);
    EXPECT_EQ(pc::WhereY(), 4);
  }
}

TEST_F(PrintCodesTest, ColoursBelongToOneCall) {
  LocalPrintCodes("@X1Ea");
  // Carries no code of its own, so it would come out in 0x1E if the first call's colour lasted.
  LocalPrintCodes("b");
  LocalWrite("c");
  EXPECT_EQ(ScreenText(1, 1, 3), "abc");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(2, 1), 0x07);
  EXPECT_EQ(ScreenAttr(3, 1), 0x07);  // the interpreter's colours are untouched
}

TEST_F(PrintCodesTest, PendingAnsiSequenceIsUntouched) {
  LocalWrite("\033[44");
  LocalPrintCodes("@X07ab");
  // Completes ESC [44m, which sets a blue background over the grey foreground: 0x17. Had the codes
  // text passed through the interpreter, it would have broken the sequence.
  LocalWrite("mc");
  EXPECT_EQ(ScreenText(1, 1, 3), "abc");
  EXPECT_EQ(ScreenAttr(3, 1), 0x17);
}

}  // namespace

}  // namespace vellomar
