// The local ANSI interpreter, fed byte strings as the caller is sent them: what the
// screen cells and the cursor show afterwards.
#include <string>
#include <vector>

#include "console/local_console.h"
#include "door/door_session.h"
#include "platform/bios/video.h"
#include "tests/console/console_fixture.h"

namespace vellomar {

namespace {

using console_testing::ConsoleTest;
using console_testing::ScreenText;
using testing_support::ScreenAttr;

// Drawn literally, ESC takes one cell like any other glyph, so the expected text built from it
// counts it as one character: ESC, "[" and "Z" written from column 1 leave the cursor at column 4.
constexpr char kEsc = '\033';

// Characters expected on screen from `column`, `row`; every one in `attr` unless
// that is -1.
struct Span {
  // Screen coordinates, counted from 1 at the top left whatever window is set, unlike the cursor
  // positions of a case.
  int column;
  int row;
  std::string text;
  int attr = -1;
};

// One input with its expected result. Cursor positions are those of GotoXY and WhereX/WhereY,
// relative to the window; they match the rows of the spans only while the window starts at row 1,
// so tests that set a window do their own checks.
struct Case {
  const char* name;
  int start_x, start_y;  // cursor before the input
  std::string input;
  std::vector<Span> spans;
  int x, y;  // cursor afterwards
  bool prefill = false;  // screen full of 'x' in 1Eh before the input
};

class AnsiInterpreterTest : public ConsoleTest {
 protected:
  // Cases end with colours set, a position saved or a sequence half read, and the next one expects
  // none of it, so StartCase comes before anything else.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      StartCase();
      if (c.prefill) FillScreen('x', 0x1E);
      // Placed after the fill, so the input starts at the stated position whatever the fill did
      // with the cursor.
      pc::GotoXY(c.start_x, c.start_y);
      LocalWrite(c.input);
      for (const Span& s : c.spans) {
        // The length of the text decides how many cells are compared: " " checks a single cell, 80
        // blanks a whole row.
        EXPECT_EQ(ScreenText(s.column, s.row, s.text.size()), s.text) << "at " << s.column << "," << s.row;
        if (s.attr < 0) continue;
        for (size_t i = 0; i < s.text.size(); ++i)
          EXPECT_EQ(ScreenAttr(s.column + static_cast<int>(i), s.row), s.attr)
              << "attribute at " << s.column + static_cast<int>(i) << "," << s.row;
      }
      EXPECT_EQ(pc::WhereX(), c.x);
      EXPECT_EQ(pc::WhereY(), c.y);
    }
  }
};

// The attribute holds the foreground in its low four bits, 08h of them being bright, the
// background in bits 4 to 6 and blink in 80h. ANSI numbers red 1 and blue 4 where the screen has 4
// and 1, and yellow and cyan trade places likewise. So 0;1;33;44 gives 6 + 8 for bright yellow and
// 10h for blue: 1Eh.
TEST_F(AnsiInterpreterTest, Colours) {
  // Bold after reverse only swaps the colours back: B is expected in 07h, not 0Fh, although bold
  // on its own gives 0Fh. An empty parameter resets only when a value follows it: ";32" drops bold
  // and background and leaves 02h, while ";" alone keeps 1Fh.
  RunCases({
      {"bold then red", 1, 1, "\033[1;31mX", {{1, 1, "X", 0x0C}}, 2, 1},
      {"red then bold", 1, 1, "\033[31;1mX", {{1, 1, "X", 0x0C}}, 2, 1},
      {"reverse swapped back by bold", 1, 1, "\033[7mA\033[1mB", {{1, 1, "A", 0x70}, {2, 1, "B", 0x07}}, 3, 1},
      {"reverse swapped back by 38", 1, 1, "\033[7mA\033[38mB", {{1, 1, "A", 0x70}, {2, 1, "B", 0x07}}, 3, 1},
      {"ignored value keeps reverse", 1, 1, "\033[7mA\033[2mB", {{1, 1, "AB", 0x70}}, 3, 1},
      {"bare m resets", 1, 1, "\033[1;44mA\033[mB", {{1, 1, "A", 0x1F}, {2, 1, "B", 0x07}}, 3, 1},
      {"m with only ; changes nothing", 1, 1, "\033[1;44mA\033[;mB", {{1, 1, "AB", 0x1F}}, 3, 1},
      {"0 resets within a sequence", 1, 1, "\033[1;44mA\033[0mB", {{1, 1, "A", 0x1F}, {2, 1, "B", 0x07}}, 3, 1},
      {"empty first parameter resets", 1, 1, "\033[1;44mA\033[;32mB", {{1, 1, "A", 0x1F}, {2, 1, "B", 0x02}}, 3, 1},
      {"reset, bold, yellow on blue", 1, 1, "\033[0;1;33;44mX", {{1, 1, "X", 0x1E}}, 2, 1},
      {"bold stays on for the next colour", 1, 1, "\033[1mA\033[32mB", {{1, 1, "A", 0x0F}, {2, 1, "B", 0x0A}}, 3, 1},
      {"blink", 1, 1, "\033[5;32mX", {{1, 1, "X", 0x82}}, 2, 1},
      {"black on white", 1, 1, "\033[30;47mX", {{1, 1, "X", 0x70}}, 2, 1},
      {"blue on red", 1, 1, "\033[34;41mX", {{1, 1, "X", 0x41}}, 2, 1},
      {"cyan on yellow", 1, 1, "\033[36;43mX", {{1, 1, "X", 0x63}}, 2, 1},
      {"magenta on green", 1, 1, "\033[35;42mX", {{1, 1, "X", 0x25}}, 2, 1},
      {"green on blue", 1, 1, "\033[32;44mX", {{1, 1, "X", 0x12}}, 2, 1},
      {"out-of-range values ignored", 1, 1, "\033[31;48;99;29mX", {{1, 1, "X", 0x04}}, 2, 1},
      {"colours last over plain text", 1, 1, "\033[33;41mab\r\nc", {{1, 1, "ab", 0x46}, {1, 2, "c", 0x46}}, 2, 2},
  });
}

// Relative moves stop at the edge of the screen, while H and f with a target out of range are
// ignored whole, column included. A count of 0 stays put and a missing one moves by one; for H
// both zero and missing mean 1.
TEST_F(AnsiInterpreterTest, CursorMoves) {
  // A three-digit number is drawn and its command then runs as if the number were missing.
  // ESC[100A from column 10 draws six cells, which brings the cursor to column 16, and then moves
  // up one row, to 9.
  RunCases({
      {"A by 0 does not move", 10, 10, "\033[0A", {}, 10, 10},
      {"A without parameter", 10, 10, "\033[A", {}, 10, 9},
      {"A by 3", 10, 10, "\033[3A", {}, 10, 7},
      {"A at row 1", 10, 1, "\033[9A", {}, 10, 1},
      {"A past row 1", 10, 10, "\033[20A", {}, 10, 1},
      {"B without parameter", 10, 10, "\033[B", {}, 10, 11},
      {"B past the last line", 10, 10, "\033[30B", {}, 10, 25},
      {"C by 5", 10, 10, "\033[5C", {}, 15, 10},
      {"C without parameter", 10, 10, "\033[C", {}, 11, 10},
      {"C past column 80", 10, 10, "\033[99C", {}, 80, 10},
      {"D without parameter", 10, 10, "\033[D", {}, 9, 10},
      {"D past column 1", 10, 10, "\033[20D", {}, 1, 10},
      {"D by 0", 10, 10, "\033[0D", {}, 10, 10},
      {"H row and column", 10, 10, "\033[5;20H", {}, 20, 5},
      {"f row and column", 10, 10, "\033[5;20f", {}, 20, 5},
      {"H alone homes", 10, 10, "\033[H", {}, 1, 1},
      {"H zeros home", 10, 10, "\033[0;0H", {}, 1, 1},
      {"H empty row", 10, 10, "\033[;5H", {}, 5, 1},
      {"H empty column", 10, 10, "\033[5;H", {}, 1, 5},
      {"H row only", 10, 10, "\033[7H", {}, 1, 7},
      {"H column above 80", 10, 10, "\033[20;81H", {}, 10, 10},
      {"H row beyond the local window", 10, 10, "\033[26;1H", {}, 10, 10},
      {"H row beyond the caller's page, inside the window", 10, 10, "\033[25;1H", {}, 1, 25},
      {"H to the caller's last row", 10, 10, "\033[24;80H", {}, 80, 24},
      {"H three-digit row drawn literally, then home", 10, 10, "\033[123H",
       {{10, 10, std::string(1, kEsc) + "[123H", 0x07}}, 1, 1},
      {"H three-digit column drawn literally, row kept", 10, 10, "\033[5;123H",
       {{10, 10, std::string(1, kEsc) + "[123H", 0x07}}, 1, 5},
      {"three-digit count drawn literally, moves one", 10, 10, "\033[100A",
       {{10, 10, std::string(1, kEsc) + "[100A"}}, 16, 9},
      {"s and u", 10, 10, "\033[s\033[20;30H\033[u", {}, 10, 10},
      {"u without s", 10, 10, "\033[u", {}, 10, 10},
      {"u restores once", 10, 10, "\033[s\033[5;5H\033[u\033[5;5H\033[u", {}, 5, 5},
      {"11 homes", 10, 10, "\x0b", {}, 1, 1},
  });
}

// A rejected sequence appears whole, including the part held back until then, so the final column
// is one more than the number of characters drawn. An ESC that breaks into a pending sequence is
// drawn with it and starts no new one: the "[2J" after it is plain text and clears nothing.
TEST_F(AnsiInterpreterTest, SequencesDrawnLiterally) {
  // The buffer limit in numbers: ESC, "[" and 48 digits, 50 characters, are still held back and
  // leave the screen blank. The 49th digit makes 51, all are drawn, and the cursor stands at
  // column 52. The last case passes a length of 3 because its text ends in a zero byte, where a
  // plain C string would stop.
  const std::string esc(1, kEsc);
  RunCases({
      {"letter that is not a command", 1, 1, "\033[Z", {{1, 1, esc + "[Z", 0x07}}, 4, 1},
      {"private mode", 1, 1, "\033[?7h", {{1, 1, esc + "[?7h"}}, 6, 1},
      {"ESC without [", 1, 1, "\033X", {{1, 1, esc + "X"}}, 3, 1},
      {"ESC interrupts a pending sequence", 1, 1, "\033[1;\033[", {{1, 1, esc + "[1;" + esc + "["}}, 7, 1},
      {"the ESC after an interrupted one is plain", 1, 1, "\033[1;\033[2J", {{1, 1, esc + "[1;" + esc + "[2J"}}, 9, 1},
      {"ESC ESC", 1, 1, "\033\033A", {{1, 1, esc + esc + "A"}}, 4, 1},
      {"second [", 1, 1, "\033[1[m", {{1, 1, esc + "[1[m"}}, 6, 1},
      {"lower-case command letter", 1, 1, "\033[2j", {{1, 1, esc + "[2j"}}, 5, 1},
      {"49 digits overflow the buffer", 1, 1, "\033[" + std::string(49, '1'),
       {{1, 1, esc + "[" + std::string(49, '1')}}, 52, 1},
      {"48 digits are still pending", 1, 1, "\033[" + std::string(48, '1'), {{1, 1, " "}}, 1, 1},
      {"48 digits then a command", 1, 1, "\033[" + std::string(48, '1') + "m",
       {{1, 1, esc + "[" + std::string(48, '1') + "m"}}, 52, 1},
      {"unfinished sequence is not drawn", 1, 1, "\033[1;3", {{1, 1, " "}}, 1, 1},
      {"control characters are glyphs", 1, 1, std::string("\x01\x1f\x00", 3), {{1, 1, std::string("\x01\x1f\x00", 3)}}, 4, 1},
  });
}

// Tab stops are the columns divisible by 8, and a tab on a stop goes on to the next: 1 to 8, 8 to
// 16. From column 72 on it goes to column 1 of the next row, scrolling on the last one. Backspace
// blanks the cell in the current colours, but a row scrolled in is black even while the background
// is blue.
TEST_F(AnsiInterpreterTest, ControlCharacters) {
  RunCases({
      {"carriage return", 1, 1, "AB\rC", {{1, 1, "CB"}}, 2, 1},
      {"line feed keeps the column", 1, 1, "\033[44mA\nB", {{1, 1, "A", 0x17}, {2, 2, "B", 0x17}}, 3, 2},
      {"line feed scrolls in a black row", 1, 25, "\033[44mA\n",
       {{1, 24, "A", 0x17}, {1, 25, std::string(80, ' '), 0x07}}, 2, 25},
      {"wrap past column 80", 80, 1, "AB", {{80, 1, "A"}, {1, 2, "B"}}, 2, 2},
      {"tab to the next stop", 1, 1, "\t", {}, 8, 1},
      {"tab from a stop", 8, 1, "\t", {}, 16, 1},
      {"tab at column 71", 71, 1, "\t", {}, 72, 1},
      {"tab at column 72 starts a row", 72, 1, "\t", {}, 1, 2},
      {"tab at column 79 starts a row", 79, 3, "\t", {}, 1, 4},
      {"tab at column 80 starts a row", 80, 5, "\t", {}, 1, 6},
      {"tab on the last row scrolls", 72, 25, "Z\t", {{72, 24, "Z"}, {72, 25, " "}}, 1, 25},
      {"backspace erases", 1, 1, "\033[44mAB\b", {{1, 1, "A ", 0x17}}, 2, 1},
      {"backspace at column 1 wraps back", 80, 4, "Q\b", {{80, 4, " "}}, 80, 4},
      {"backspace at the top left", 1, 1, "\b", {}, 1, 1},
      {"bell is dropped", 5, 5, "\a", {{5, 5, " "}}, 5, 5},
  });
}

// 0J and 1J work on whole rows: from column 10 of row 10 both blank that row from column 1 to 80,
// and the cursor stays. K starts at the cursor: 71 cells from column 10, 70 once A has moved it to
// 11. Erased cells keep the current foreground on black, so yellow on blue leaves 06h.
TEST_F(AnsiInterpreterTest, Erasing) {
  const std::string blanks(80, ' ');
  // The filler is in 1Eh, so a cell that was never erased differs from an erased one in both
  // character and attribute.
  const std::string filled(80, 'x');
  RunCases({
      {"2J clears and homes", 10, 10, "\033[2J", {{1, 10, blanks, 0x07}, {1, 25, blanks, 0x07}}, 1, 1, true},
      {"J without parameter", 10, 10, "\033[J", {{1, 1, filled, 0x1E}, {1, 25, filled, 0x1E}}, 10, 10, true},
      {"3J does nothing", 10, 10, "\033[3J", {{1, 10, filled, 0x1E}}, 10, 10, true},
      {"0J clears to the end", 10, 10, "\033[0J",
       {{1, 9, filled, 0x1E}, {1, 10, blanks, 0x07}, {1, 25, blanks, 0x07}}, 10, 10, true},
      {"1J clears from the start", 10, 10, "\033[1J",
       {{1, 1, blanks, 0x07}, {1, 10, blanks, 0x07}, {1, 11, filled, 0x1E}}, 10, 10, true},
      {"0J in colour clears to black", 10, 10, "\033[33;44mA\033[0J",
       {{1, 9, filled, 0x1E}, {1, 10, blanks, 0x06}}, 11, 10, true},
      {"12 clears the screen", 10, 10, "\x0c", {{1, 10, blanks, 0x07}}, 1, 1, true},
      {"K clears to the end of the row", 10, 10, "\033[44mA\033[K",
       {{9, 10, "xA", -1}, {10, 10, "A", 0x17}, {11, 10, std::string(70, ' '), 0x07}, {1, 11, filled, 0x1E}},
       11, 10, true},
      {"K ignores its parameters", 10, 10, "\033[2K", {{9, 10, "x"}, {10, 10, std::string(71, ' '), 0x07}}, 10, 10,
       true},
  });
}

// Rows in the sequences count from the top of the window, so row 23 here is screen row 25.
TEST_F(AnsiInterpreterTest, RowMovesBelowTheStatusLine) {
  // Window rows 3 to 25, 23 rows high; B's limit is the 25 local lines.
  Drop().SetStatusLineOn(true);
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(10, 20);
  LocalWrite("\033[2B");
  EXPECT_EQ(pc::WhereY(), 22);
  // 22 + 10 = 32 is cut to 25, which a window of 23 rows cannot take, so the cursor does not move
  // at all rather than stopping at row 23.
  LocalWrite("\033[10B");  // target row 25 lies outside the window
  EXPECT_EQ(pc::WhereY(), 22);
  LocalWrite("\033[23;5H");
  EXPECT_EQ(pc::WhereX(), 5);
  EXPECT_EQ(pc::WhereY(), 23);
  LocalWrite("\033[24;5H");  // within PageLength, outside the window
  EXPECT_EQ(pc::WhereY(), 23);
}

// Window row 2 is screen row 4, so 1J may blank screen rows 3 and 4 only. The window and cursor
// must come out as they went in, or later writes would land on the wrong rows.
TEST_F(AnsiInterpreterTest, PartialEraseKeepsTheWindow) {
  Drop().SetStatusLineOn(true);
  FillScreen('x', 0x1E);
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(4, 2);  // screen row 4
  LocalWrite("\033[1J");
  EXPECT_EQ(ScreenText(1, 2, 80), std::string(80, 'x'));  // status row untouched
  EXPECT_EQ(ScreenText(1, 3, 80), std::string(80, ' '));
  EXPECT_EQ(ScreenText(1, 4, 80), std::string(80, ' '));
  EXPECT_EQ(ScreenText(1, 5, 80), std::string(80, 'x'));
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::WhereX(), 4);
  EXPECT_EQ(pc::WhereY(), 2);
}

// The sysop's screen shows every row the door positions to inside its window,
// whatever the caller's page length (a split chat's lower frame at row 22 for a
// caller with 20 lines, or none at all).
TEST_F(AnsiInterpreterTest, TheCallersPageLengthDoesNotBoundPositioning) {
  for (uint8_t page : {0, 1, 20}) {
    SCOPED_TRACE(page);
    Caller().bytes[210] = page;
    // Put back on every pass: otherwise the second page length would start at 60,22 and pass even
    // if the sequence were ignored.
    pc::GotoXY(10, 10);
    LocalWrite("\033[22;60H");
    EXPECT_EQ(pc::WhereX(), 60);
    EXPECT_EQ(pc::WhereY(), 22);
  }
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(10, 10);
  // Row 24 would be screen row 26. The column is checked too, since a refused position must not
  // move the cursor to column 1 either.
  LocalWrite("\033[24;1H");  // the window has 23 rows
  EXPECT_EQ(pc::WhereX(), 10);
  EXPECT_EQ(pc::WhereY(), 10);
}

// The bell case in the control character table sees only cells and cursor, so the sound is checked
// here by its count.
TEST_F(AnsiInterpreterTest, BellIsNotSounded) {
  LocalWrite("\a\a");
  EXPECT_EQ(pc::Video().bells, 0u);
}

TEST_F(AnsiInterpreterTest, ResetDropsPendingSequenceAndColours) {
  // Leaves three things behind: bright red, a saved position at 2,1 and an unfinished ESC[2.
  LocalWrite("\033[1;31mA\033[s\033[2");
  ResetAnsiState();
  pc::GotoXY(10, 10);
  // Had the pending ESC[2 survived, the J would complete it and clear the screen instead of being
  // drawn.
  LocalWrite("JB\033[u");
  EXPECT_EQ(ScreenText(10, 10, 2), "JB");
  EXPECT_EQ(ScreenAttr(10, 10), 0x07);
  EXPECT_EQ(pc::WhereX(), 12);  // the saved position is gone
}

TEST_F(AnsiInterpreterTest, LineEndBypassesTheInterpreter) {
  // The text goes through the interpreter, the line end does not: the cursor moves to the next row
  // while ESC[1 stays pending.
  LocalWriteLine("\033[44mA\033[1");
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 2);
  // The m turns bold on over the blue background set on the line before: 07h + 08h + 10h = 1Fh.
  LocalWrite("mB");  // completes the sequence begun before the line end
  EXPECT_EQ(ScreenText(1, 2, 1), "B");
  EXPECT_EQ(ScreenAttr(1, 2), 0x1F);
}

TEST_F(AnsiInterpreterTest, DrawCharUsesTheInterpreterColours) {
  LocalWrite("\033[32;41m");
  DrawChar('Q');
  EXPECT_EQ(ScreenText(1, 1, 1), "Q");
  EXPECT_EQ(ScreenAttr(1, 1), 0x42);
  // Interpreted, ESC and "[" would be held back and the cursor would stay at column 2; drawn, they
  // fill columns 2 and 3 and leave it at 4.
  DrawChar(27);  // drawn, not interpreted
  DrawChar('[');
  EXPECT_EQ(ScreenText(2, 1, 2), "\033[");
  EXPECT_EQ(pc::WhereX(), 4);
}

}  // namespace

}  // namespace vellomar
