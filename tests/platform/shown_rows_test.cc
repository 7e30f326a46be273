// The rows a terminal shorter than the PC screen shows: the status line stays, the
// band follows the cursor as little as it must, and the notice names the rows.
#include "platform/terminal/shown_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

// A run of cursor rows on one terminal and screen; after each, the first PC row of
// the band and the notice.
struct Step {
  int cursor_row;  // 0-based
  int first;
  const char* notice;
};

namespace vellomar {

struct FollowCase {
  const char* name;
  int terminal_rows, screen_rows, status_rows;
  std::vector<Step> steps;
};

TEST(ShownRowsTest, TheBandFollowsTheCursor) {
  const FollowCase cases[] = {
      {"24 rows, status line",
       24,
       25,
       2,
       {{2, 2, " Rows 1-23 of 25 shown: the terminal has 24 rows "},
        {22, 2, " Rows 1-23 of 25 shown: the terminal has 24 rows "},
        {23, 3, " Rows 1-2, 4-24 of 25 shown: the terminal has 24 rows "},
        {24, 4, " Rows 1-2, 5-25 of 25 shown: the terminal has 24 rows "},
        {10, 4, " Rows 1-2, 5-25 of 25 shown: the terminal has 24 rows "},  // in the band: stays
        {3, 3, " Rows 1-2, 4-24 of 25 shown: the terminal has 24 rows "},
        {2, 2, " Rows 1-23 of 25 shown: the terminal has 24 rows "},     // a cleared screen
        {0, 2, " Rows 1-23 of 25 shown: the terminal has 24 rows "}}},   // on the status line
      {"24 rows, no status line",
       24,
       25,
       0,
       {{0, 0, " Rows 1-23 of 25 shown: the terminal has 24 rows "},
        {24, 2, " Rows 3-25 of 25 shown: the terminal has 24 rows "}}},
      {"50 lines on 25 rows",
       25,
       50,
       2,
       {{49, 28, " Rows 1-2, 29-50 of 50 shown: the terminal has 25 rows "},
        {30, 28, " Rows 1-2, 29-50 of 50 shown: the terminal has 25 rows "},
        {20, 20, " Rows 1-2, 21-42 of 50 shown: the terminal has 25 rows "}}},
      {"20 rows", 20, 25, 2, {{24, 8, " Rows 1-2, 9-25 of 25 shown: the terminal has 20 rows "}}},
      // Too small for the status line and a row beside it: the cursor's row wins.
      {"2 rows", 2, 25, 2, {{24, 24, " Rows 25-25 of 25 shown: the terminal has 2 rows "}}},
      {"3 rows", 3, 25, 2, {{24, 24, " Rows 1-1, 25-25 of 25 shown: the terminal has 3 rows "}}},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    RowFollower follower;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.cursor_row);
      ShownRows shown = follower.Follow(c.terminal_rows, c.screen_rows, c.status_rows, step.cursor_row);
      EXPECT_FALSE(shown.all);
      EXPECT_EQ(shown.first, step.first);
      EXPECT_EQ(ShownRowsNotice(shown, c.screen_rows, c.terminal_rows), step.notice);
      EXPECT_GE(shown.TerminalRow(step.cursor_row), 0);
    }
  }
}

TEST(ShownRowsTest, ATallEnoughTerminalShowsEveryRow) {
  RowFollower follower;
  for (int terminal_rows : {25, 26, 60}) {
    ShownRows shown = follower.Follow(terminal_rows, 25, 2, 24);
    EXPECT_TRUE(shown.all);
    for (int y = 0; y < 25; ++y) {
      EXPECT_EQ(shown.TerminalRow(y), y);
      EXPECT_EQ(shown.ScreenRow(y), y);
    }
  }
}

TEST(ShownRowsTest, TerminalRowsMapToScreenRowsAndBack) {
  RowFollower follower;
  ShownRows shown = follower.Follow(24, 25, 2, 24);  // rows 1-2, 5-25
  const struct {
    int screen_row, terminal_row;
  } rows[] = {{0, 0}, {1, 1}, {2, -1}, {3, -1}, {4, 2}, {24, 22}};
  for (const auto& r : rows) {
    EXPECT_EQ(shown.TerminalRow(r.screen_row), r.terminal_row) << r.screen_row;
    if (r.terminal_row >= 0) EXPECT_EQ(shown.ScreenRow(r.terminal_row), r.screen_row);
  }
  EXPECT_EQ(shown.ScreenRow(23), -1);  // the notice
}

}  // namespace
}  // namespace pc

}  // namespace vellomar
