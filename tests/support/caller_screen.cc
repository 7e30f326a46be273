#include "tests/support/caller_screen.h"

#include <vterm.h>

#include "platform/host/cp437.h"

namespace vellomar {

namespace testing_support {

CallerScreen::CallerScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::Feed(const std::string& bytes) {
  // A PC terminal draws bytes 128-255 as CP437 glyphs; the emulator takes UTF-8.
  // Nothing else is added: a clear screen leaves the cursor where it was, as on
  // xterm, so the door must home it itself.
  std::string utf8;
  for (unsigned char c : bytes) {
    if (c < 0x80) utf8 += static_cast<char>(c);
    else pc::AppendUtf8(pc::Cp437Glyph(c), &utf8);
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

void CallerScreen::FeedUtf8(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string CallerScreen::At(int column, int row, int length) const {
  std::string out;
  for (int col = column; col < column + length && col <= columns_; ++col) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) pc::AppendUtf8(cell.chars[i], &out);
  }
  return out;
}

std::string CallerScreen::Row(int row) const {
  std::string text = At(1, row, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string CallerScreen::Text() const {
  std::string all;
  for (int row = 1; row <= rows_; ++row) all += Row(row) + "\n";
  return all;
}

int CallerScreen::Foreground(int column, int row) const {
  VTermScreenCell cell;
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, pos, &cell) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
  // ANSI numbers the colours red, green, yellow... from 1; the PC blue, green, cyan.
  static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int ansi = cell.fg.indexed.idx;
  if (ansi >= 8) return kPcColour[ansi - 8] + 8;
  return kPcColour[ansi] + (cell.attrs.bold ? 8 : 0);
}

int CallerScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int CallerScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace testing_support

}  // namespace vellomar
