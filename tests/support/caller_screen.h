// The caller's terminal, for tests that look at what a caller sees rather than at
// the bytes: the door's output, code page 437 as a PC terminal shows it, run
// through a real terminal emulator (libvterm) into a screen of cells.
#pragma once

#include <string>

struct VTerm;
struct VTermScreen;

namespace vellomar {

namespace testing_support {

class CallerScreen {
 public:
  explicit CallerScreen(int rows = 25, int columns = 80);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  // Takes the door's bytes; control codes act, bytes 128-255 are CP437 glyphs.
  void Feed(const std::string& bytes);
  // Takes bytes as a plain UTF-8 terminal does (a caller on ",utf8").
  void FeedUtf8(const std::string& bytes);
  // Row `row` (1-based) as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  // Every row, one line each.
  std::string Text() const;
  // The text of `length` cells from (column, row), 1-based, as UTF-8.
  std::string At(int column, int row, int length) const;
  // The colour of the character at (column, row) as the PC numbers it (1 blue, 4
  // red, 14 yellow...): 0-7, plus 8 when bright; -1 when not one of those.
  int Foreground(int column, int row) const;
  int CursorRow() const;     // 1-based
  int CursorColumn() const;  // 1-based

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace testing_support

}  // namespace vellomar
