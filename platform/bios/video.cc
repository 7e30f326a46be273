#include "platform/bios/video.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"

namespace pc {
namespace {

using CrtState = VideoState;
CrtState& Crt() { return Pc().video(); }

void Touch() { ++Video().version; }

// The control characters a raw write acts on: CR, LF, BS and BEL.
constexpr bool IsControl(uint8_t c) { return c <= 13 && ((1u << c) & ((1u << 13) | (1u << 10) | (1u << 8) | (1u << 7))) != 0; }

// A word of eight text bytes: some of them may be a control character (all of
// those are below 14); false means none is.
bool MayHoldControl(const uint8_t* eight) {
  uint64_t x;
  std::memcpy(&x, eight, sizeof x);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  return ((x - kOnes * 14) & ~x & kHighs) != 0;
}

// The length of the run of drawn characters at the front of `run`, at most `limit`.
size_t DrawnRun(const uint8_t* run, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit && !MayHoldControl(run + n)) n += 8;
  while (n < limit && !IsControl(run[n])) ++n;
  return n;
}

// Puts `n` characters into consecutive cells in attribute `attr`, four at a time.
void DrawCells(Cell* cells, const uint8_t* chars, size_t n, uint8_t attr) {
  static_assert(sizeof(Cell) == 2 && std::endian::native == std::endian::little);
  const uint64_t attrs = 0x0100010001000100ull * attr;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t four;
    std::memcpy(&four, chars + i, sizeof four);
    uint64_t x = four;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x |= attrs;
    std::memcpy(static_cast<void*>(cells + i), &x, sizeof x);
  }
  for (; i < n; ++i) cells[i] = Cell{chars[i], attr};
}

// Fills `count` cells with `cell`, four at a time (a blank row after each scroll).
void FillCells(Cell* cells, int count, Cell cell) {
  static_assert(sizeof(Cell) == 2);
  uint16_t one;
  std::memcpy(&one, &cell, sizeof one);
  const uint64_t four = one * 0x0001000100010001ull;
  int i = 0;
  for (; i + 4 <= count; i += 4) std::memcpy(static_cast<void*>(cells + i), &four, sizeof four);
  for (; i < count; ++i) cells[i] = cell;
}

// Moves the window's rows up by one; the bottom row comes in blank in the current
// attribute. A window of whole screen rows is one block of video memory.
void ScrollWindowUp(VideoState& v) {
  const int x0 = v.win_x1 - 1, width = v.win_x2 - x0;
  const int top = v.win_y1 - 1, bottom = v.win_y2 - 1;
  if (width == kScreenColumns) {
    std::memmove(&v.at(0, top), &v.at(0, top + 1), sizeof(Cell) * kScreenColumns * static_cast<size_t>(bottom - top));
  } else {
    for (int y = top; y < bottom; ++y) std::memmove(&v.at(x0, y), &v.at(x0, y + 1), sizeof(Cell) * width);
  }
  FillCells(&v.at(x0, bottom), width, Cell{' ', v.attr});
  ++v.scrolls;
  // Rows written aside move up with the window; the top one leaves the screen.
  for (VideoState::AsideRow& a : v.aside) {
    if (a.row < top || a.row > bottom) continue;
    if (a.row == top) {
      a.row = -1;
      --v.aside_rows;
    } else {
      --a.row;
    }
  }
  ++v.version;
}

// The output draws in the cursor's row: a row written aside gets back what it
// covered first.
void PutBackCovered(VideoState& v) {
  for (VideoState::AsideRow& a : v.aside) {
    if (a.row != v.cursor_y) continue;
    std::memcpy(static_cast<void*>(&v.at(0, a.row)), a.covered.data(), sizeof(Cell) * kScreenColumns);
    a.row = -1;
    --v.aside_rows;
    return;
  }
}

void ForgetCovered(VideoState& v) {
  for (VideoState::AsideRow& a : v.aside) a.row = -1;
  v.aside_rows = 0;
}

void LineFeed(VideoState& v) {
  if (v.cursor_y + 1 >= v.win_y2) {
    ScrollWindowUp(v);
  } else {
    ++v.cursor_y;
  }
}

// One character of a raw write; the caller bumps the version.
void PutChar(VideoState& v, uint8_t ch) {
  switch (ch) {
    case 13:
      v.cursor_x = v.win_x1 - 1;
      break;
    case 10:
      LineFeed(v);
      break;
    case 8:
      if (v.cursor_x > v.win_x1 - 1) --v.cursor_x;
      break;
    case 7:
      ++v.bells;
      break;
    default:
      if (v.aside_rows != 0) PutBackCovered(v);
      v.at(v.cursor_x, v.cursor_y) = Cell{ch, v.attr};
      if (++v.cursor_x >= v.win_x2) {
        v.cursor_x = v.win_x1 - 1;
        LineFeed(v);
      }
      break;
  }
}

}  // namespace

VideoState& Video() { return Pc().video(); }

void ResetVideo() {
  VideoState& v = Video();
  v = VideoState{};
  for (auto& cell : v.cells) cell = Cell{' ', 0x07};
  Touch();
}

void SetTextMode(int mode, bool font8x8) {
  VideoState& v = Video();
  CrtState& c = Crt();
  v.mode = mode;
  v.rows = font8x8 ? 50 : 25;
  c.attr = c.start_attr;
  c.win_x1 = 1;
  c.win_y1 = 1;
  c.win_x2 = kScreenColumns;
  c.win_y2 = v.rows;
  for (auto& cell : v.cells) cell = Cell{' ', c.attr};
  ForgetCovered(v);
  v.cursor_x = 0;
  v.cursor_y = 0;
  Touch();
}

int ScreenRows() { return Video().rows; }

void SetWindow(int x1, int y1, int x2, int y2) {
  VideoState& v = Video();
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > v.rows || x1 > x2 || y1 > y2) return;
  CrtState& c = Crt();
  c.win_x1 = x1;
  c.win_y1 = y1;
  c.win_x2 = x2;
  c.win_y2 = y2;
  ForgetCovered(v);
  v.cursor_x = x1 - 1;
  v.cursor_y = y1 - 1;
  Touch();
}

int WindowTop() { return Crt().win_y1; }
int WindowBottom() { return Crt().win_y2; }

void GotoXY(int x, int y) {
  CrtState& c = Crt();
  int ax = c.win_x1 + x - 1;
  int ay = c.win_y1 + y - 1;
  if (x < 1 || y < 1 || ax > c.win_x2 || ay > c.win_y2) return;
  Video().cursor_x = ax - 1;
  Video().cursor_y = ay - 1;
  Touch();
}

int WhereX() { return Video().cursor_x + 1 - Crt().win_x1 + 1; }
int WhereY() { return Video().cursor_y + 1 - Crt().win_y1 + 1; }

void CrtWrite(uint8_t ch) {
  VideoState& v = Video();
  PutChar(v, ch);
  ++v.version;
}

void CrtWrite(const char* text, size_t length) {
  if (length == 0) return;
  VideoState& v = Video();
  size_t i = 0;
  while (i < length) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (IsControl(ch)) {
      PutChar(v, ch);
      ++i;
      continue;
    }
    // A run of drawn characters up to the window's right edge goes into the row at
    // once; the last one of a full row wraps as a single character would. A cursor
    // already at or past the edge takes one character, then wraps.
    const size_t room = static_cast<size_t>(std::max(v.win_x2 - v.cursor_x, 1));
    const size_t limit = std::min(room, length - i);
    const uint8_t attr = v.attr;
    const uint8_t* run = reinterpret_cast<const uint8_t*>(text + i);
    if (v.aside_rows != 0) PutBackCovered(v);
    Cell* row = &v.at(v.cursor_x, v.cursor_y);
    const size_t n = DrawnRun(run, limit);
    DrawCells(row, run, n, attr);
    i += n;
    v.cursor_x += static_cast<int>(n);
    if (v.cursor_x >= v.win_x2) {
      v.cursor_x = v.win_x1 - 1;
      LineFeed(v);
    }
  }
  ++v.version;
}

void CrtWriteAside(const char* text, size_t length) {
  VideoState& v = Video();
  const int left = v.win_x1 - 1, width = v.win_x2 - left;
  const bool follows = AsideLast();
  const int back_x = follows ? v.aside_back_x : v.cursor_x;
  int back_y = follows ? v.aside_back_y : v.cursor_y;
  const uint32_t scrolls = v.scrolls;
  if (follows) {
    v.cursor_y = v.aside_last_row;
    v.cursor_x = left;
    LineFeed(v);
  } else if (v.cursor_x != left) {
    v.cursor_x = left;
    LineFeed(v);
  }
  size_t at = 0;
  do {
    // The row's cells are kept (once: a row taken again keeps what it first covered).
    bool kept = false;
    for (const VideoState::AsideRow& a : v.aside) kept = kept || a.row == v.cursor_y;
    if (!kept) {
      VideoState::AsideRow* slot = nullptr;
      for (VideoState::AsideRow& a : v.aside) {
        if (a.row < 0) {
          slot = &a;
          break;
        }
      }
      if (slot != nullptr) {
        slot->row = v.cursor_y;
        std::memcpy(slot->covered.data(), &v.at(0, v.cursor_y), sizeof(Cell) * kScreenColumns);
        ++v.aside_rows;
      }
    }
    const size_t n = std::min(static_cast<size_t>(width), length - at);
    DrawCells(&v.at(left, v.cursor_y), reinterpret_cast<const uint8_t*>(text + at), n, v.attr);
    FillCells(&v.at(left + static_cast<int>(n), v.cursor_y), width - static_cast<int>(n), Cell{' ', v.attr});
    at += n;
    v.aside_last_row = v.cursor_y;
    if (at < length) LineFeed(v);
  } while (at < length);
  back_y -= static_cast<int>(v.scrolls - scrolls);
  v.cursor_x = back_x;
  v.cursor_y = std::max(back_y, v.win_y1 - 1);
  v.aside_back_x = v.cursor_x;
  v.aside_back_y = v.cursor_y;
  Touch();
  v.aside_version = v.version;
}

bool AsideLast() {
  const VideoState& v = Video();
  return v.aside_rows != 0 && v.aside_version == v.version;
}

void ClrEol() {
  VideoState& v = Video();
  CrtState& c = Crt();
  if (v.aside_rows != 0) PutBackCovered(v);
  for (int x = v.cursor_x; x < c.win_x2; ++x) v.at(x, v.cursor_y) = Cell{' ', c.attr};
  Touch();
}

void ClrScr() {
  VideoState& v = Video();
  CrtState& c = Crt();
  ForgetCovered(v);
  for (int y = c.win_y1 - 1; y < c.win_y2; ++y)
    for (int x = c.win_x1 - 1; x < c.win_x2; ++x) v.at(x, y) = Cell{' ', c.attr};
  v.cursor_x = c.win_x1 - 1;
  v.cursor_y = c.win_y1 - 1;
  Touch();
}

uint8_t TextAttr() { return Crt().attr; }
void SetTextAttr(uint8_t attr) { Crt().attr = attr; }

void TextColor(int foreground) {
  CrtState& c = Crt();
  uint8_t fg = static_cast<uint8_t>(foreground & 15);
  uint8_t blink = (foreground & 16) ? 0x80 : 0;
  c.attr = static_cast<uint8_t>((c.attr & 0x70) | fg | blink);
}

void TextBackground(int background) {
  CrtState& c = Crt();
  c.attr = static_cast<uint8_t>((c.attr & 0x8F) | ((background & 7) << 4));
}

void Sound(int hz) {
  Video().speaker_hz = hz;
  ++Video().tones;
  Touch();
}
void NoSound() {
  Video().speaker_hz = 0;
  Touch();
}

// The video BIOS, interrupt 10h, as far as the door uses it.
void VideoBios(Registers* r) {
  VideoState& v = Video();
  switch (r->ah()) {
    case 0x01:  // cursor shape
      v.cursor_shape = r->cx;
      break;
    case 0x02:  // set cursor position (page 0)
      if (r->dl() < kScreenColumns && r->dh() < v.rows) {
        v.cursor_x = r->dl();
        v.cursor_y = r->dh();
      }
      break;
    case 0x03:  // read cursor position and shape
      r->dx = static_cast<uint16_t>((v.cursor_y << 8) | v.cursor_x);
      r->cx = v.cursor_shape;
      break;
    case 0x09: {  // write character and attribute at the cursor, CX times
      int n = r->cx;
      int x = v.cursor_x;
      for (int i = 0; i < n && x < kScreenColumns; ++i, ++x) v.at(x, v.cursor_y) = Cell{r->al(), r->bl()};
      break;
    }
    case 0x10:
      if (r->al() == 0x01) v.border = r->bh();
      if (r->al() == 0x03) v.blink = r->bl() != 0;
      break;
    case 0x12:
      if (r->bl() == 0x36) v.refresh_on = r->al() == 0x00;
      break;
    default:
      break;
  }
  Touch();
}

}  // namespace pc
