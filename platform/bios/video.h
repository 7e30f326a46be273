// The PC text screen: video memory of 80 columns by 25 or 50 rows of character +
// attribute cells, the video BIOS state (mode, cursor shape, border, blink) and the
// run-time's text-window operations on top of it (window, cursor, raw write,
// clear to end of row, current attribute).
//
// Cursor positions given to and returned by the window operations are relative to
// the current text window (column 1..80, row 1..window height). The console front
// end (terminal or nothing) draws the cells; the door only writes them.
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

// The video state of the installed machine.
VideoState& Video();

// Selects text mode 2 or 3; with `font8x8` the screen has 50 rows, else 25. Clears
// the screen, makes the window the whole screen, homes the cursor and sets the
// current attribute to the one the screen had when the program started.
void SetTextMode(int mode, bool font8x8);
int ScreenRows();

// Sets the text window (1-based, inclusive). A window outside the screen is
// ignored. The cursor goes to the window's top left.
void SetWindow(int x1, int y1, int x2, int y2);
int WindowTop();     // first screen row of the window (1-based)
int WindowBottom();  // last screen row of the window (1-based)

// Moves the cursor within the window; a position outside it is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Raw write: the glyph in the current attribute; 13 carriage return, 10 line feed
// (scrolling the window at its bottom), 8 backspace (not past column 1), 7 bell.
// Past column 80 the cursor wraps to the next row.
void CrtWrite(uint8_t c);
void CrtWrite(const char* text, size_t length);
// Lines for the sysop in the middle of the door's output (a notice): the text
// starts on a row of its own (the row below the cursor's, or the cursor's own row
// when the cursor stands at its start; the window scrolls when there is none) and
// fills its rows to their end; then the cursor goes back where it was (a row up
// for each scroll meanwhile), so the output goes on where it was. Each row it
// takes gets back what it covered when the output first draws in it. A text
// written aside right after another (nothing drawn between) follows it.
void CrtWriteAside(const char* text, size_t length);
// True while nothing has changed on the screen since the last CrtWriteAside.
bool AsideLast();
// Clears from the cursor to the end of its row in the current attribute.
void ClrEol();
// Clears the window in the current attribute and homes the cursor.
void ClrScr();

uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// A foreground of 16 or more blinks (colour & 15); the background shows as & 7.
void TextColor(int foreground);
void TextBackground(int background);

// The speaker.
void Sound(int hz);
void NoSound();

// Resets the whole video state as a new machine has it (25 rows, mode 3, grey on
// black, window whole screen), as after a power-on.
void ResetVideo();

}  // namespace pc
