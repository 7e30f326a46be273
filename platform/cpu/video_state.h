// The PC text screen as the machine holds it: video memory of 80 columns by 25 or
// 50 rows of character + attribute cells and the video BIOS state (mode, cursor
// shape, border, blink, the run-time's text window). The video BIOS
// (platform/bios/video.h) changes it; the console (console.h) draws it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr int kScreenColumns = 80;
constexpr int kMaxScreenRows = 50;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
};

// The whole of the video state, as the console front end sees it.
struct VideoState {
  std::array<Cell, kScreenColumns * kMaxScreenRows> cells{};
  int rows = 25;           // 25 or 50
  int mode = 3;            // 2 black and white, 3 colour
  int cursor_x = 0;        // absolute column, 0-based
  int cursor_y = 0;        // absolute row, 0-based
  uint16_t cursor_shape = 0x0607;
  bool cursor_hidden() const { return (cursor_shape & 0x2000) != 0; }
  uint8_t border = 0;
  bool blink = true;       // attribute bit 7 blinks (else: bright background)
  bool refresh_on = true;  // false: the screen is blanked
  int speaker_hz = 0;      // a tone that sounds, 0 for none
  uint32_t tones = 0;      // count of tones started (Sound), for tests and the bell
  uint32_t bells = 0;      // count of BEL characters written
  uint64_t version = 0;    // bumps on every change, for the front end
  uint32_t scrolls = 0;    // times the text window scrolled
  // Rows that show lines written aside (CrtWriteAside), with the cells they cover:
  // those come back when the output first draws in the row. Absolute rows,
  // 0-based; -1 is a free slot.
  struct AsideRow {
    int row = -1;
    std::array<Cell, kScreenColumns> covered{};
  };
  static constexpr int kAsideRows = 8;
  std::array<AsideRow, kAsideRows> aside{};
  int aside_rows = 0;            // slots in use
  uint64_t aside_version = 0;    // the version right after the last aside write
  int aside_back_x = 0, aside_back_y = 0, aside_last_row = 0;  // where it left the cursor, its last row
  // The run-time's text window (1-based, inclusive) and current attribute.
  int win_x1 = 1, win_y1 = 1, win_x2 = kScreenColumns, win_y2 = 25;
  uint8_t attr = 0x07;
  uint8_t start_attr = 0x07;  // the attribute when the program started

  Cell& at(int x0, int y0) { return cells[static_cast<size_t>(y0 * kScreenColumns + x0)]; }
  const Cell& at(int x0, int y0) const { return cells[static_cast<size_t>(y0 * kScreenColumns + x0)]; }
};

}  // namespace pc
