// The saved screen and the 25/50-line switch: what a save holds, what a restore
// writes back, and where content, cursor, window and local lines stand after Alt-M.
#include "console/screen_save.h"

#include <string>

#include "console/screen_height.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "tests/console/console_fixture.h"

namespace vellomar {

namespace {

using console_testing::ConsoleTest;
using testing_support::ScreenAttr;
using testing_support::ScreenRow;

// Row `row` of a pattern screen: letters that differ by row and column.
std::string PatternRow(int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) text += static_cast<char>('A' + (row * 7 + column) % 26);
  return text;
}

class ScreenSaveTest : public ConsoleTest {
 protected:
  static void ChoiceOnly(int index) {
    for (int i = 0; i < 6; ++i) Config().SetScreenLines(i, i == index);
  }
  // Pattern on every row the screen shows, in an attribute by row.
  static void FillPattern() {
    for (int row = 1; row <= pc::ScreenRows(); ++row) {
      const std::string text = PatternRow(row);
      for (int column = 1; column <= 80; ++column)
        pc::Video().at(column - 1, row - 1) = pc::Cell{static_cast<uint8_t>(text[column - 1]),
                                                       static_cast<uint8_t>(row)};
    }
  }
};

TEST_F(ScreenSaveTest, BytesOfTheScreenChoices) {
  const int bytes[] = {4000, 4800, 5440, 6880, 8000, 9600};
  for (int i = 0; i < 6; ++i) {
    ChoiceOnly(i);
    EXPECT_EQ(SavedScreenBytes(), bytes[i]) << i;
  }
  ChoiceOnly(1);
  Config().SetScreenLines(3, true);
  EXPECT_EQ(SavedScreenBytes(), 4800);  // the first choice set decides
}

TEST_F(ScreenSaveTest, SaveAndRestoreGiveTheScreenBack) {
  FillPattern();
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(17, 9);
  SaveScreen();
  ASSERT_TRUE(Door().SavedScreen);
  const SavedScreenRecord& saved = *Door().SavedScreen;
  EXPECT_EQ(saved.bytes, 4000);
  EXPECT_EQ(saved.screen[0], PatternRow(1)[0]);
  EXPECT_EQ(saved.screen[1], 1);
  EXPECT_EQ(saved.screen[160 * 24 + 158], PatternRow(25)[79]);
  EXPECT_EQ(saved.screen[160 * 24 + 159], 25);
  EXPECT_EQ(saved.screen[4000], 0);
  EXPECT_EQ(saved.cursor_x, 17);
  EXPECT_EQ(saved.cursor_y, 9);

  pc::ClrScr();
  pc::GotoXY(1, 1);
  RestoreScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(ScreenRow(row), PatternRow(row)) << row;
    EXPECT_EQ(ScreenAttr(80, row), row) << row;
  }
  EXPECT_EQ(pc::WhereX(), 17);
  EXPECT_EQ(pc::WhereY(), 9);
  EXPECT_FALSE(Door().SavedScreen);
}

TEST_F(ScreenSaveTest, RestoreWithoutASaveDoesNothing) {
  FillPattern();
  pc::GotoXY(3, 4);
  RestoreScreen();
  EXPECT_EQ(ScreenRow(1), PatternRow(1));
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::WhereY(), 4);
}

// The save covers the rows the screen shows, never a size the mode does not have:
// only the 50-line choice gives 50 rows on this display.
TEST_F(ScreenSaveTest, TheSaveHoldsTheRowsShown) {
  struct Case {
    int choice;
    bool fifty_rows;
    int bytes;
  };
  const Case cases[] = {{0, false, 4000}, {1, false, 4000}, {5, false, 4000}, {4, true, 8000}, {5, true, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    ChoiceOnly(c.choice);
    pc::SetTextMode(3, c.fifty_rows);
    SaveScreen();
    EXPECT_EQ(Door().SavedScreen->bytes, c.bytes);
    RestoreScreen();
  }
  ChoiceOnly(1);
  pc::SetTextMode(3, false);
  EXPECT_EQ(SavedScreenBytes(), 4800);  // the 30-line figure of the configuration
}

TEST_F(ScreenSaveTest, ARestoreNeverWritesMoreThanTheScreenShowsOrTheSaveTook) {
  // 50 rows saved, 25 shown: the top 25 rows come back, the memory below stays.
  pc::SetTextMode(3, true);
  FillPattern();
  SaveScreen();
  pc::SetTextMode(3, false);
  RestoreScreen();
  EXPECT_EQ(ScreenRow(25), PatternRow(25));
  EXPECT_EQ(pc::Video().at(0, 25).ch, ' ');

  // 25 rows saved, 50 shown: the rows below keep what they hold.
  pc::SetTextMode(3, false);
  FillPattern();
  SaveScreen();
  pc::SetTextMode(3, true);
  for (int row = 26; row <= 50; ++row) pc::Video().at(0, row - 1).ch = 'z';
  RestoreScreen();
  EXPECT_EQ(ScreenRow(25), PatternRow(25));
  EXPECT_EQ(ScreenRow(26)[0], 'z');
  EXPECT_EQ(ScreenRow(50)[0], 'z');
}

class ScreenHeightTest : public ScreenSaveTest {
 protected:
  void SetUp() override {
    ScreenSaveTest::SetUp();
    Drop().SetStatusLineOn(true);
    PutText(Caller().b(), 0, 30, "Alice");
    Config().bytes[1546] = 15;
    Config().bytes[1547] = 1;
  }
  static void CallerRows(int from, int to) {
    for (int row = from; row <= to; ++row) {
      const std::string text = PatternRow(row);
      for (int column = 1; column <= 80; ++column)
        pc::Video().at(column - 1, row - 1) = pc::Cell{static_cast<uint8_t>(text[column - 1]), 0x07};
    }
  }
};

TEST_F(ScreenHeightTest, TwiceOnA25LineScreenGivesItBack) {
  pc::SetWindow(1, 3, 80, 25);
  CallerRows(3, 25);
  pc::GotoXY(10, 5);

  SwitchScreenHeight();
  EXPECT_EQ(pc::ScreenRows(), 50);
  EXPECT_EQ(Door().LocalLines, 50);
  EXPECT_FALSE(Config().ScreenLines(0));
  EXPECT_TRUE(Config().ScreenLines(4));
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 50);
  EXPECT_EQ(ScreenRow(1).substr(0, 11), " User:Alice");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1F);
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), PatternRow(row)) << row;
  for (int row = 26; row <= 50; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
  EXPECT_EQ(pc::WhereX(), 10);
  EXPECT_EQ(pc::WhereY(), 5);
  EXPECT_FALSE(pc::Video().cursor_hidden());
  EXPECT_FALSE(Door().SavedScreen);

  SwitchScreenHeight();
  EXPECT_EQ(pc::ScreenRows(), 25);
  EXPECT_EQ(Door().LocalLines, 25);
  EXPECT_TRUE(Config().ScreenLines(0));
  EXPECT_FALSE(Config().ScreenLines(4));
  EXPECT_EQ(pc::WindowBottom(), 25);
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), PatternRow(row)) << row;
  EXPECT_EQ(pc::WhereX(), 10);
  EXPECT_EQ(pc::WhereY(), 5);
}

struct CursorCase {
  bool status_line;
  int y;       // in the 50-line window
  int want_x;  // in the 25-line window
  int want_y;
};

TEST_F(ScreenHeightTest, TheCursorFrom50Lines) {
  const CursorCase cases[] = {
      {true, 30, 8, 5},   {true, 23, 8, 23}, {true, 24, 1, 1}, {true, 25, 1, 1},
      {true, 48, 8, 23},  {false, 25, 8, 25}, {false, 26, 8, 1}, {false, 50, 8, 25},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status_line << " row " << c.y);
    ChoiceOnly(4);
    Drop().SetStatusLineOn(c.status_line);
    pc::SetTextMode(3, true);
    Door().LocalLines = 50;
    pc::SetWindow(1, c.status_line ? 3 : 1, 80, 50);
    CallerRows(1, 50);
    pc::GotoXY(8, c.y);
    SwitchScreenHeight();
    EXPECT_EQ(Door().LocalLines, 25);
    EXPECT_EQ(pc::WhereX(), c.want_x);
    EXPECT_EQ(pc::WhereY(), c.want_y);
    EXPECT_EQ(ScreenRow(25), PatternRow(25));
    EXPECT_EQ(pc::WindowTop(), c.status_line ? 3 : 1);
    EXPECT_EQ(pc::WindowBottom(), 25);
  }
}

// A 60-line choice still set makes the mode switch end in 25 rows; the local lines
// follow the rows shown, so the window and the status line stay on the screen.
TEST_F(ScreenHeightTest, LocalLinesFollowTheRowsShown) {
  Config().SetScreenLines(5, true);
  pc::SetWindow(1, 3, 80, 25);
  SwitchScreenHeight();
  EXPECT_EQ(pc::ScreenRows(), 25);
  EXPECT_EQ(Door().LocalLines, 25);
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(ScreenRow(1).substr(0, 11), " User:Alice");
}

TEST_F(ScreenHeightTest, AMonochromeDisplaySwitchesToo) {
  Config().bytes[1553] = 1;
  pc::SetTextMode(2, false);
  pc::SetWindow(1, 3, 80, 25);
  SwitchScreenHeight();
  EXPECT_EQ(pc::Video().mode, 2);
  EXPECT_EQ(pc::ScreenRows(), 50);
  EXPECT_EQ(Door().LocalLines, 50);
  EXPECT_EQ(pc::WindowBottom(), 50);
}

TEST_F(ScreenHeightTest, WithoutTheStatusLineTheWindowIsTheWholeScreen) {
  Drop().SetStatusLineOn(false);
  CallerRows(1, 25);
  pc::GotoXY(4, 25);
  SwitchScreenHeight();
  EXPECT_EQ(pc::WindowTop(), 1);
  EXPECT_EQ(pc::WindowBottom(), 50);
  EXPECT_EQ(ScreenRow(1), PatternRow(1));
  EXPECT_EQ(pc::WhereX(), 4);
  EXPECT_EQ(pc::WhereY(), 25);
}

}  // namespace

}  // namespace vellomar
