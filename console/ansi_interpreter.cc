// The local ANSI interpreter: turns the colour and cursor sequences that the caller
// is sent into colours and cursor moves inside the local text window. One instance
// for the whole program; whatever it cannot use it draws literally, so it never
// fails and never loses a character.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "console/local_console.h"
#include "door/door_session.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr uint8_t kEsc = 27;
// A sequence longer than this is not a sequence the door sends.
constexpr size_t kMaxSequence = 50;
constexpr int kNone = -1;

struct AnsiState {
  std::string sequence;  // ESC, "[", then digits and ";"
  int foreground = 7;    // PC colour; bold (8) and blink (16) bits once applied
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool attribute_pending = false;  // bold, blink, reverse still to fold in
  int saved_row = -1;
  int saved_column = -1;
};

AnsiState g_ansi;

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan, white)
// as PC colours.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsCommand(uint8_t c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'f': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

void DrawText(const std::string& text) {
  for (char ch : text) DrawChar(static_cast<uint8_t>(ch));
}

// Empties the sequence buffer and draws what it held, then `tail`.
void DrawSequenceLiterally(const std::string& tail) {
  std::string held;
  held.swap(g_ansi.sequence);
  DrawText(held + tail);
}

// Takes the next parameter off the front of the parameter part (from the third
// character of the buffer). An empty parameter before ";" reads as 0; three or
// more digits are not a parameter the door sends, so the sequence so far and its
// command letter are drawn as they stand and no parameter is left.
int ReadParameter(uint8_t command) {
  std::string& seq = g_ansi.sequence;
  size_t first_digit = 2;
  while (first_digit < seq.size() && !IsDigit(static_cast<uint8_t>(seq[first_digit]))) ++first_digit;
  if (first_digit >= seq.size()) return kNone;
  if (seq[2] == ';') {
    seq.erase(2, 1);
    return 0;
  }
  size_t digits = 0;
  while (digits < 3 && 2 + digits < seq.size() && IsDigit(static_cast<uint8_t>(seq[2 + digits]))) ++digits;
  if (digits == 3) {
    DrawSequenceLiterally(std::string(1, static_cast<char>(command)));
    return kNone;
  }
  int value = 0;
  for (size_t i = 0; i < digits; ++i) value = value * 10 + (seq[2 + i] - '0');
  size_t taken = digits;
  if (2 + taken < seq.size() && seq[2 + taken] == ';') ++taken;
  seq.erase(2, taken);
  return value;
}

int CountParameter(uint8_t command) {
  int n = ReadParameter(command);
  return n == kNone ? 1 : n;
}

void CursorUp(int n) {
  int row = pc::WhereY() - n < 1 ? 1 : pc::WhereY() - n;
  pc::GotoXY(pc::WhereX(), row);
}

// The limit is the screen height, applied as a window row: below a status line
// a target past the window's end is refused and the cursor stays.
void CursorDown(int n) {
  int lines = Door().LocalLines;
  int row = pc::WhereY() + n > lines ? lines : pc::WhereY() + n;
  pc::GotoXY(pc::WhereX(), row);
}

void CursorRight(int n) {
  int column = pc::WhereX() + n > pc::kScreenColumns ? pc::kScreenColumns : pc::WhereX() + n;
  pc::GotoXY(column, pc::WhereY());
}

void CursorLeft(int n) {
  int column = pc::WhereX() - n < 1 ? 1 : pc::WhereX() - n;
  pc::GotoXY(column, pc::WhereY());
}

// Positions beyond the local window are not honoured. (The window, not the
// caller's page length: a screen laid out for 22 rows, as the split chat's, would
// otherwise lose its lower rows on the sysop's screen whenever the caller's page
// is shorter, though the caller's own terminal shows them.)
void CursorPosition(uint8_t command) {
  int row = ReadParameter(command);
  int column = ReadParameter(command);
  if (row <= 0) row = 1;
  if (column <= 0) column = 1;
  if (column > pc::kScreenColumns || row > pc::WindowBottom() - pc::WindowTop() + 1) return;
  pc::GotoXY(column, row);
}

// Clears window rows `first` to `last` to blanks on black; the cursor comes back.
void ClearRows(int first, int last) {
  int column = pc::WhereX();
  int row = pc::WhereY();
  pc::TextBackground(0);
  for (int r = first; r <= last; ++r) {
    pc::GotoXY(1, r);
    pc::ClrEol();
  }
  pc::GotoXY(column, row);
}

void EraseDisplay(uint8_t command) {
  int window_rows = pc::WindowBottom() - pc::WindowTop() + 1;
  switch (ReadParameter(command)) {
    case 0:
      ClearRows(pc::WhereY(), window_rows);
      break;
    case 1:
      ClearRows(1, pc::WhereY());
      break;
    case 2:
      ClearLocalScreen();
      break;
    default:
      break;
  }
}

void EraseLine() {
  pc::TextBackground(0);
  pc::ClrEol();
}

void ResetColours() {
  g_ansi.foreground = 7;
  g_ansi.background = 0;
  g_ansi.bold = false;
  g_ansi.blink = false;
  g_ansi.reverse = false;
}

void SelectGraphicRendition(uint8_t command) {
  if (g_ansi.sequence.size() == 2) ResetColours();
  for (int n = ReadParameter(command); n != kNone; n = ReadParameter(command)) {
    if (n == 0) ResetColours();
    else if (n == 1) g_ansi.bold = true;
    else if (n == 5) g_ansi.blink = true;
    else if (n == 7) g_ansi.reverse = true;
    else if (n >= 30 && n <= 37) g_ansi.foreground = kPcColour[n - 30];
    else if (n >= 40 && n <= 47) g_ansi.background = kPcColour[n - 40];
    if (n == 1 || n == 5 || n == 7 || (n >= 30 && n <= 47)) g_ansi.attribute_pending = true;
  }
}

void SaveCursor() {
  g_ansi.saved_row = pc::WhereY();
  g_ansi.saved_column = pc::WhereX();
}

// A saved position can be restored once.
void RestoreCursor() {
  if (g_ansi.saved_row >= 0) pc::GotoXY(g_ansi.saved_column, g_ansi.saved_row);
  g_ansi.saved_row = -1;
  g_ansi.saved_column = -1;
}

void Execute(uint8_t command) {
  switch (command) {
    case 'A': CursorUp(CountParameter(command)); break;
    case 'B': CursorDown(CountParameter(command)); break;
    case 'C': CursorRight(CountParameter(command)); break;
    case 'D': CursorLeft(CountParameter(command)); break;
    case 'H':
    case 'f': CursorPosition(command); break;
    case 'J': EraseDisplay(command); break;
    case 'K': EraseLine(); break;
    case 'm': SelectGraphicRendition(command); break;
    case 's': SaveCursor(); break;
    case 'u': RestoreCursor(); break;
    default: break;
  }
}

// Tab stops at 8, 16, ..., 72; a tab from column 72 on starts a new row.
void Tab() {
  int column = pc::WhereX();
  int next = column < pc::kScreenColumns ? (column / 8 + 1) * 8 : 1;
  if (next == pc::kScreenColumns) next = 1;
  pc::GotoXY(next, pc::WhereY());
  if (next == 1) {
    pc::CrtWrite(13);
    pc::CrtWrite(10);
  }
}

// Bold, blink and reverse marked since the last character drawn are folded into
// the colours.
void FoldAttributes() {
  if (!g_ansi.attribute_pending) return;
  if (g_ansi.bold) g_ansi.foreground |= 8;
  if (g_ansi.blink) g_ansi.foreground |= 16;
  // Swapped every time the mark is folded in, so a reverse still on is undone
  // by the next colour change.
  if (g_ansi.reverse) std::swap(g_ansi.foreground, g_ansi.background);
  g_ansi.attribute_pending = false;
}

// Outside a sequence: neither ESC nor a control character DrawChar acts on.
bool DrawnAsItStands(uint8_t c) { return c != kEsc && (c < 7 || c > 13); }

// A word of eight bytes: some of them may not be drawn as they stand (all of those
// are below 14 or ESC); false means all of them are.
bool MayHoldUndrawn(const char* eight) {
  uint64_t x;
  std::memcpy(&x, eight, sizeof x);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t esc = x ^ (kOnes * kEsc);
  return (((x - kOnes * 14) & ~x) | ((esc - kOnes) & ~esc)) & kHighs;
}

// The end of the run of characters drawn as they stand from `at` on.
size_t DrawnRunEnd(const char* text, size_t at, size_t length) {
  while (at + 8 <= length && !MayHoldUndrawn(text + at)) at += 8;
  while (at < length && DrawnAsItStands(static_cast<uint8_t>(text[at]))) ++at;
  return at;
}

}  // namespace

// At column 1 the character left of the cursor is the last column of the row
// above.
void EraseLeftOfCursor() {
  int column = pc::WhereX();
  int row = pc::WhereY();
  if (column > 1) {
    pc::CrtWrite(8);
    pc::CrtWrite(' ');
    pc::CrtWrite(8);
  } else if (row > 1) {
    pc::GotoXY(pc::kScreenColumns, row - 1);
    pc::CrtWrite(' ');  // wraps to column 1 of the row it started from
    pc::GotoXY(pc::kScreenColumns, row - 1);
  }
}

void ResetAnsiState() { g_ansi = AnsiState{}; }

void AnsiPutChar(uint8_t c) {
  std::string& seq = g_ansi.sequence;
  if (seq.empty() && c != kEsc) {
    DrawChar(c);
    return;
  }
  if (c == kEsc) {
    // An ESC inside a pending sequence does not start a new one.
    if (!seq.empty()) DrawSequenceLiterally(std::string(1, static_cast<char>(kEsc)));
    else seq.assign(1, static_cast<char>(kEsc));
    return;
  }
  if (seq.size() == 1) {
    if (c == '[') seq += '[';
    else DrawSequenceLiterally(std::string(1, static_cast<char>(c)));
    return;
  }
  if (IsDigit(c) || c == ';') {
    seq += static_cast<char>(c);
    if (seq.size() > kMaxSequence) DrawSequenceLiterally("");
    return;
  }
  if (!IsCommand(c)) {  // "[" included
    DrawSequenceLiterally(std::string(1, static_cast<char>(c)));
    return;
  }
  Execute(c);
  seq.clear();
}

// A run of characters that each would be drawn as they stand, in the same
// colours: the colours are set once and the run is written in one go.
void AnsiWrite(const char* text, size_t length) {
  size_t at = 0;
  while (at < length) {
    if (g_ansi.sequence.empty()) {
      const size_t stop = DrawnRunEnd(text, at, length);
      if (stop > at) {
        FoldAttributes();
        pc::TextColor(g_ansi.foreground);
        pc::TextBackground(g_ansi.background);
        pc::CrtWrite(text + at, stop - at);
        at = stop;
        continue;
      }
    }
    AnsiPutChar(static_cast<uint8_t>(text[at++]));
  }
}

void DrawChar(uint8_t c) {
  FoldAttributes();
  pc::TextColor(g_ansi.foreground);
  pc::TextBackground(g_ansi.background);
  switch (c) {
    case 7:
      break;
    case 8:
      EraseLeftOfCursor();
      break;
    case 9:
      Tab();
      break;
    case 10:
      pc::TextBackground(0);  // a row scrolled in is black
      pc::CrtWrite(10);
      break;
    case 11:
      pc::GotoXY(1, 1);
      break;
    case 12:
      pc::TextBackground(0);
      ClearLocalScreen();
      break;
    case 13:
      pc::TextBackground(0);
      pc::CrtWrite(13);
      break;
    default:
      pc::CrtWrite(c);
      break;
  }
}

}  // namespace vellomar
