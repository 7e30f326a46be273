// Which rows of the PC screen a terminal with fewer rows than the screen shows.
// The terminal's last row then says which rows are shown; the rows above it show
// the door's status line (the top two rows, while it is on: they never scroll) and
// a band of the other rows that follows the cursor, so that the newest output and
// the prompt the door waits at are always in sight. The band moves only as far as
// the cursor needs: output that scrolls the PC screen keeps it at the bottom, a
// cleared screen brings it back to the top.
#pragma once

#include <string>

namespace pc {

struct ShownRows {
  bool all = true;  // the terminal is tall enough: every row, no notice
  int pinned = 0;   // rows from the top of the PC screen shown as they are
  int first = 0;    // the PC row (0-based) shown below them
  int count = 0;    // how many PC rows the band shows, from `first`

  // The terminal row (0-based) of PC row `y`, -1 when it is not shown.
  int TerminalRow(int y) const;
  // The PC row (0-based) shown on terminal row `t`, -1 for none (the notice row,
  // or below the PC's rows).
  int ScreenRow(int t) const;
};

class RowFollower {
 public:
  // The rows to show of a PC screen of `screen_rows` rows on a terminal of
  // `terminal_rows` rows, with the top `status_rows` kept in sight and the
  // cursor on PC row `cursor_row` (0-based).
  ShownRows Follow(int terminal_rows, int screen_rows, int status_rows, int cursor_row);

 private:
  int first_ = 0;
};

// The terminal's last row when rows are cut, e.g. " Rows 1-2, 5-25 of 25 shown:
// the terminal has 24 rows " (1-based, as the sysop counts them).
std::string ShownRowsNotice(const ShownRows& shown, int screen_rows, int terminal_rows);

}  // namespace pc
