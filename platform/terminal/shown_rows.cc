// The rows a short terminal shows (shown_rows.h): the status line, then the band
// that follows the cursor, then the notice.
#include "platform/terminal/shown_rows.h"

#include <algorithm>

namespace pc {

int ShownRows::TerminalRow(int y) const {
  if (all || y < pinned) return y;
  if (y >= first && y < first + count) return pinned + (y - first);
  return -1;
}

int ShownRows::ScreenRow(int t) const {
  if (all) return t;
  if (t < 0) return -1;
  if (t < pinned) return t;
  if (t < pinned + count) return first + (t - pinned);
  return -1;
}

ShownRows RowFollower::Follow(int terminal_rows, int screen_rows, int status_rows, int cursor_row) {
  ShownRows s;
  if (terminal_rows >= screen_rows) {
    first_ = 0;
    s.count = screen_rows;
    return s;
  }
  s.all = false;
  const int room = std::max(terminal_rows - 1, 0);  // the last row is the notice
  // The status line stays while at least one more row fits beside it.
  s.pinned = std::clamp(status_rows, 0, std::max(room - 1, 0));
  s.count = room - s.pinned;
  const int lowest = s.pinned, highest = std::max(screen_rows - s.count, lowest);
  if (cursor_row >= s.pinned) {
    if (cursor_row < first_) first_ = cursor_row;
    if (cursor_row >= first_ + s.count) first_ = cursor_row - s.count + 1;
  }
  first_ = std::clamp(first_, lowest, highest);
  s.first = first_;
  return s;
}

std::string ShownRowsNotice(const ShownRows& s, int screen_rows, int terminal_rows) {
  auto range = [](int from, int to) { return std::to_string(from) + "-" + std::to_string(to); };
  std::string rows;
  if (s.pinned + s.count == 0) {
    rows = "none";
  } else if (s.pinned > 0 && s.first == s.pinned) {
    rows = range(1, s.pinned + s.count);  // one run from the top
  } else {
    if (s.pinned > 0) rows = range(1, s.pinned) + ", ";
    rows += range(s.first + 1, s.first + s.count);
  }
  return " Rows " + rows + " of " + std::to_string(screen_rows) + " shown: the terminal has " +
         std::to_string(terminal_rows) + " rows ";
}

}  // namespace pc
