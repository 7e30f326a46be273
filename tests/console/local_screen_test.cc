// The local screen operations: clearing, text mode choice, raw and attribute
// writes, the video BIOS services and the status rows.
#include <string>
#include <vector>

#include "console/local_console.h"
#include "console/status_line.h"
#include "door/door_session.h"
#include "platform/bios/video.h"
#include "tests/console/console_fixture.h"

namespace vellomar {

namespace {

using console_testing::ConsoleTest;
using console_testing::ScreenText;
using testing_support::ScreenAttr;

// Each test paints the emulated text screen with a known fill, runs one local screen operation and
// reads back characters, attributes, window, cursor and video mode. ScreenText and ScreenAttr take
// rows of the whole screen, while WhereX and WhereY count from the window's corner, so the two
// differ once the window starts below row 1. The configured screen choices and the status line
// flag are shared state and have to be set before the operation runs. Loops that need a fresh
// start call StartCase first.
const std::string kBlankRow(80, ' ');
const std::string kFilledRow(80, 'x');

class LocalScreenTest : public ConsoleTest {
 protected:
  // Clears all six choices before setting the listed ones, so a case never adds to what was set
  // earlier. An empty list leaves no choice set.
  static void SetChoices(std::initializer_list<int> choices) {
    for (int i = 0; i < 6; ++i) Config().SetScreenLines(i, false);
    for (int i : choices) Config().SetScreenLines(i, true);
  }
};

TEST_F(LocalScreenTest, ClearWithoutStatusLine) {
  // Differs from the fill's 0x1E, so the attribute checks show that the clear takes its colour
  // from start_attr.
  pc::Video().start_attr = 0x17;
  FillScreen('x', 0x1E);
  // Rows 1 and 25 lie outside this window; finding them blank proves that the clear is not
  // confined to it.
  pc::SetWindow(1, 5, 80, 20);
  pc::GotoXY(7, 7);
  ClearLocalScreen();
  for (int row : {1, 5, 25}) {
    EXPECT_EQ(ScreenText(1, row, 80), kBlankRow) << row;
    EXPECT_EQ(ScreenAttr(80, row), 0x17) << row;
  }
  EXPECT_EQ(pc::TextAttr(), 0x17);
  EXPECT_EQ(pc::WindowTop(), 1);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
}

TEST_F(LocalScreenTest, ClearWithStatusLine) {
  Drop().SetStatusLineOn(true);
  HideCursor();
  FillScreen('x', 0x1E);
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(7, 7);
  ClearLocalScreen();
  EXPECT_EQ(ScreenText(1, 3, 80), kBlankRow);
  EXPECT_EQ(ScreenText(1, 25, 80), kBlankRow);
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
  // Window row 1 with the window top at 3 is screen row 3, which is 2 here because cursor_y counts
  // from 0.
  EXPECT_EQ(pc::Video().cursor_y, 2);       // screen row 3
  EXPECT_FALSE(pc::Video().cursor_hidden());  // the status line redraw shows it
}

TEST_F(LocalScreenTest, ClearOnFiftyLines) {
  // Choices 0 and 4 together end in 50 rows. Both passes start from a 25-row mode, so the 50 rows
  // found afterwards come from the clear itself.
  SetChoices({0, 4});
  Door().LocalLines = 50;
  for (bool status : {false, true}) {
    SCOPED_TRACE(status);
    pc::SetTextMode(3, false);  // the 50-line window does not fit yet
    Drop().SetStatusLineOn(status);
    ClearLocalScreen();
    EXPECT_EQ(pc::ScreenRows(), 50);
    EXPECT_EQ(pc::WindowTop(), status ? 3 : 1);
    EXPECT_EQ(pc::WindowBottom(), 50);
    EXPECT_EQ(pc::WhereY(), 1);
  }
}

TEST_F(LocalScreenTest, ClearWithoutScreenChoiceOnlyResetsTheWindow) {
  SetChoices({});
  FillScreen('x', 0x1E);
  pc::SetWindow(1, 5, 80, 20);
  ClearLocalScreen();
  // Row 1 is outside the window of rows 5 to 20, so its fill would be lost only if the whole
  // screen were cleared.
  EXPECT_EQ(ScreenText(1, 1, 80), kFilledRow);
  EXPECT_EQ(pc::WindowTop(), 1);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
}

TEST_F(LocalScreenTest, ResetTextModeFollowsTheScreenChoices) {
  struct Case {
    const char* name;
    bool mono;
    std::vector<int> choices;  // 0..5 for 25, 30, 34, 43, 50, 60 lines
    int mode, rows;
  };
  const std::vector<Case> cases = {
      {"25 lines", false, {0}, 3, 25},
      {"25 lines, mono", true, {0}, 2, 25},
      {"50 lines", false, {4}, 3, 50},
      {"50 lines, mono", true, {4}, 2, 50},
      {"25 and 50: the last wins", false, {0, 4}, 3, 50},
      {"50 and 60: 60 is plain", false, {4, 5}, 3, 25},
      {"30 lines end in 25", false, {1}, 3, 25},
      {"34 and 43 lines end in 25", true, {2, 3}, 2, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    // Starts in the opposite mode and row count, so neither can pass by being left alone: the
    // first case goes from mode 2 with 50 rows to mode 3 with 25.
    pc::SetTextMode(c.mono ? 3 : 2, c.rows == 25);  // something to change from
    // The table holds vectors, which SetChoices cannot take as an initializer list, so it only
    // clears here and the loop sets the choices.
    SetChoices({});
    for (int i : c.choices) Config().SetScreenLines(i, true);
    Config().bytes[1553] = c.mono;  // MonoDisplay
    FillScreen('x', 0x1E);
    pc::SetWindow(1, 5, 80, 20);
    pc::SetTextAttr(0x4F);
    ResetTextMode();
    EXPECT_EQ(pc::Video().mode, c.mode);
    EXPECT_EQ(pc::ScreenRows(), c.rows);
    EXPECT_EQ(ScreenText(1, c.rows, 80), kBlankRow);
    EXPECT_EQ(pc::WindowTop(), 1);
    EXPECT_EQ(pc::WindowBottom(), c.rows);
    EXPECT_EQ(pc::TextAttr(), 0x07);
    EXPECT_EQ(pc::WhereX(), 1);
    EXPECT_EQ(pc::WhereY(), 1);
  }
}

TEST_F(LocalScreenTest, ResetTextModeWithoutChoiceDoesNothing) {
  SetChoices({});
  // Mono mode with 50 rows, so a reset that fell back to 25 rows or to mode 3 would show.
  pc::SetTextMode(2, true);
  FillScreen('x', 0x1E);
  ResetTextMode();
  EXPECT_EQ(pc::Video().mode, 2);
  EXPECT_EQ(pc::ScreenRows(), 50);
  EXPECT_EQ(ScreenText(1, 1, 80), kFilledRow);
}

TEST_F(LocalScreenTest, RawWriteLeavesThePendingSequence) {
  LocalWrite("\033[");
  // The pending ESC [ shows nothing, so these four characters fill columns 1 to 4 as plain cells
  // and leave the cursor at 5. The later "5C" completes the first sequence and moves five columns
  // right, to 10.
  LocalRawWrite("\033[2J");
  EXPECT_EQ(ScreenText(1, 1, 4), "\033[2J");
  LocalWrite("5C");
  EXPECT_EQ(pc::WhereX(), 10);
}

TEST_F(LocalScreenTest, WriteAttrText) {
  pc::SetTextAttr(0x07);
  WriteAttrText(0x4E, "Hi");
  EXPECT_EQ(ScreenText(1, 1, 3), "Hi ");
  EXPECT_EQ(ScreenAttr(1, 1), 0x4E);
  EXPECT_EQ(ScreenAttr(2, 1), 0x4E);
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::TextAttr(), 0x07);

  // The cursor stops at column 80; further characters overwrite it.
  pc::GotoXY(78, 2);
  WriteAttrText(0x1F, "ABCDE");
  // A and B take columns 78 and 79; C, D and E all land on column 80, where E is left. Nothing
  // wraps to row 3.
  EXPECT_EQ(ScreenText(78, 2, 3), "ABE");
  EXPECT_EQ(ScreenText(1, 3, 1), " ");
  EXPECT_EQ(pc::WhereX(), 80);
  EXPECT_EQ(pc::WhereY(), 2);
}

TEST_F(LocalScreenTest, VideoBiosServices) {
  HideCursor();
  // Bit 5 of the high byte (0x20 in 0x26) is what hides the cursor in the BIOS cursor shape.
  EXPECT_EQ(pc::Video().cursor_shape, 0x2607);
  EXPECT_TRUE(pc::Video().cursor_hidden());
  ShowCursor();
  EXPECT_EQ(pc::Video().cursor_shape, 0x0506);
  // The argument works the other way round from the flag: true turns blinking off, false turns it
  // on.
  SetBlinkMode(true);
  EXPECT_FALSE(pc::Video().blink);
  SetBlinkMode(false);
  EXPECT_TRUE(pc::Video().blink);
  SetBorderColour(12);
  EXPECT_EQ(pc::Video().border, 12);
  SetBorderColour(0);
  EXPECT_EQ(pc::Video().border, 0);
}

TEST_F(LocalScreenTest, StatusLineOffOnlyTouchesTheCursorShape) {
  FillScreen('x', 0x1E);
  pc::SetWindow(1, 5, 80, 20);
  pc::GotoXY(4, 6);
  // Hidden first so that the one effect left with the status line off, showing the cursor again,
  // can be seen.
  HideCursor();
  DrawStatusLine();
  EXPECT_EQ(ScreenText(1, 1, 80), kFilledRow);
  EXPECT_EQ(pc::WindowTop(), 5);
  EXPECT_EQ(pc::WindowBottom(), 20);
  EXPECT_EQ(pc::WhereX(), 4);
  EXPECT_EQ(pc::WhereY(), 6);
  EXPECT_FALSE(pc::Video().cursor_hidden());
}

TEST_F(LocalScreenTest, BlankStatusRows) {
  for (bool status : {false, true}) {
    SCOPED_TRACE(status);
    StartCase();
    Drop().SetStatusLineOn(status);
    FillScreen('x', 0x1E);
    pc::SetWindow(1, 3, 80, 25);
    pc::SetTextAttr(0x4F);
    BlankStatusRows();
    for (int row : {1, 2}) {
      EXPECT_EQ(ScreenText(1, row, 80), kBlankRow);
      // The rows are blanked in attribute 0x00 and not in the current 0x4F, which has to survive
      // the call.
      EXPECT_EQ(ScreenAttr(1, row), 0x00);
      EXPECT_EQ(ScreenAttr(80, row), 0x00);
    }
    EXPECT_EQ(ScreenText(1, 3, 80), kFilledRow);
    EXPECT_EQ(pc::TextAttr(), 0x4F);
    EXPECT_EQ(pc::WindowTop(), status ? 3 : 1);
    EXPECT_EQ(pc::WindowBottom(), 25);
    EXPECT_EQ(pc::WhereX(), 1);
    // Both results are screen row 3: row 1 of a window starting at 3, or row 3 of a window
    // starting at 1.
    EXPECT_EQ(pc::WhereY(), status ? 1 : 3);
  }
}

}  // namespace

}  // namespace vellomar
