// The `tty` console: draws the emulated screen in the terminal on standard input
// and output (ncurses, code page 437 glyphs as Unicode, 16 colours) and turns the
// keys typed there into keyboard BIOS codes (platform/terminal/tty_keys.h).
//
// The terminal is put in raw mode (Ctrl-C is a key, nothing is echoed). Its modes
// are registered with the terminal guard before anything changes, so that a fatal
// signal puts them back too. At the end the terminal is left exactly as found and
// the last screen is printed once as plain text with colours, so that it stays
// visible above the shell prompt (ncurses draws on the alternate screen).
// A BEL written to the screen rings the terminal's bell; speaker tones are not heard.
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/terminal/console.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/tty_keys.h"

// ncurses' term.h defines capability names as macros; none are used below.
#undef lines
#undef columns

namespace pc {
namespace {

constexpr int kEscDelayMs = 25;       // how long an Esc waits for the rest of a key
constexpr int kMaxReadsPerPoll = 512;  // keys taken per poll, so a flood cannot hold us

// PC colour number (0 black, 1 blue, ... 6 brown, 7 light grey) to the terminal's
// colour number (ANSI order: 0 black, 1 red, 2 green, 3 yellow, 4 blue, ...).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How a cell looks: foreground 0-15, background 0-15, blinking.
struct Look {
  int fg, bg;
  bool blink;
};

Look LookOf(uint8_t attr, bool blink_mode) {
  if (blink_mode) return Look{attr & 15, (attr >> 4) & 7, (attr & 0x80) != 0};
  return Look{attr & 15, (attr >> 4) & 15, false};
}

// What one terminal cell shows, to skip cells that did not change.
struct Drawn {
  char32_t glyph = 0;
  uint8_t attr = 0;
  bool blink_mode = false;
  bool operator==(const Drawn&) const = default;
};

char32_t TerminalGlyph(uint8_t c) {
  char32_t g = Cp437Glyph(c);
  if (g < 0x20) return U' ';
  int w = wcwidth(static_cast<wchar_t>(g));
  return w == 1 ? g : U'?';  // a glyph the terminal would not show one cell wide
}

bool IsBlank(const Cell& cell, bool blink_mode) {
  bool blank_char = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
  return blank_char && LookOf(cell.attr, blink_mode).bg == 0;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

// The bytes that leave ncurses' modes on the terminal, from its description: leave
// the alternate screen and keypad mode, show the cursor, plain colours.
std::string LeaveSequence() {
  std::string out;
  for (const char* cap : {"rmcup", "rmkx", "cnorm", "sgr0"}) {
    char* s = tigetstr(const_cast<char*>(cap));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;
  }
  if (out.size() > 63) out.resize(63);
  return out;
}

class TtyConsole : public Console {
 public:
  TtyConsole() = default;
  ~TtyConsole() override { Restore(); }

  // Takes over the terminal; false with a message when it cannot.
  bool Open(std::string* error);

  void Present(const VideoState& screen) override;
  void PollKeys(KeyboardState* keyboard) override;
  int InputFd() const override { return restored_ ? -1 : 0; }
  void Restore() override;

 private:
  enum class Colours { kNone, kEight, kSixteen };
  void SetUpColours();
  void SetUpKeys();
  void Draw();
  void PutCell(int x, int y, char32_t glyph, uint8_t attr, bool blink_mode);
  std::string LastScreenText(int width) const;

  SCREEN* screen_ = nullptr;
  bool opened_ = false;
  bool restored_ = false;
  termios input_modes_{}, output_modes_{};
  Colours colours_ = Colours::kNone;
  VideoState last_;  // the screen as last presented
  bool have_last_ = false;
  uint32_t bells_seen_ = 0;
  std::vector<Drawn> drawn_ = std::vector<Drawn>(kScreenColumns * kMaxScreenRows);
  bool drawn_valid_ = false;
  int cursor_visibility_ = -1;
  TtyKeyDecoder decoder_;
};

bool TtyConsole::Open(std::string* error) {
  if (!isatty(0) || !isatty(1)) {
    *error = std::string("the local console needs a terminal, but standard ") +
             (!isatty(0) ? "input" : "output") + " is not one (set DOOR_CONSOLE=none)";
    return false;
  }
  // Wide characters need a UTF-8 character type; only that category is changed,
  // so that number formatting stays as the door expects.
  setlocale(LC_CTYPE, "");
  if (!LocaleIsUtf8()) {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (setlocale(LC_CTYPE, name) && LocaleIsUtf8()) break;
  }
  const char* term = getenv("TERM");
  if (term == nullptr || *term == 0) {
    *error = "the local console needs the terminal type in TERM, which is not set";
    return false;
  }
  int status = 0;
  if (setupterm(term, 1, &status) != OK) {
    *error = std::string("the terminal type \"") + term +
             "\" (TERM) is not known here; the local console cannot draw on it";
    return false;
  }
  std::string leave = LeaveSequence();
  del_curterm(cur_term);

  // Remember the modes as found, before ncurses changes anything.
  tcgetattr(0, &input_modes_);
  tcgetattr(1, &output_modes_);
  SaveTerminalModes(0);
  SaveTerminalModes(1, leave.c_str());
  opened_ = true;

  screen_ = newterm(term, stdout, stdin);
  if (screen_ == nullptr) {
    Restore();
    *error = std::string("the terminal \"") + term + "\" cannot be used for the local console";
    return false;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  typeahead(-1);  // always finish drawing, even while keys wait
  set_escdelay(kEscDelayMs);
  SetUpColours();
  SetUpKeys();
  erase();
  refresh();
  return true;
}

void TtyConsole::SetUpColours() {
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS > 256) {
    // Pair 1 + bg*16 + fg for every PC combination, bright colours as 8-15.
    colours_ = Colours::kSixteen;
    for (int bg = 0; bg < 16; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + bg * 16 + fg),
                  static_cast<short>(kPcToAnsi[fg & 7] + (fg & 8)),
                  static_cast<short>(kPcToAnsi[bg & 7] + (bg & 8)));
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair bg*8 + (fg^7): light grey on black is pair 0, the terminal's own
    // colours; bright foregrounds are bold, bright backgrounds cannot be shown.
    colours_ = Colours::kEight;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + (fg ^ 7);
        if (pair != 0)
          init_pair(static_cast<short>(pair), static_cast<short>(kPcToAnsi[fg]),
                    static_cast<short>(kPcToAnsi[bg]));
      }
  }
}

void TtyConsole::SetUpKeys() {
  for (const KeySequence& k : CommonKeySequences()) {
    if (key_defined(k.sequence.c_str()) == 0) define_key(k.sequence.c_str(), k.code);
  }
}

void TtyConsole::PutCell(int x, int y, char32_t glyph, uint8_t attr, bool blink_mode) {
  Drawn want{glyph, attr, blink_mode};
  Drawn& have = drawn_[static_cast<size_t>(y * kScreenColumns + x)];
  if (drawn_valid_ && have == want) return;
  have = want;
  Look look = LookOf(attr, blink_mode);
  attr_t attrs = look.blink ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colours_) {
    case Colours::kSixteen:
      pair = static_cast<short>(1 + look.bg * 16 + look.fg);
      break;
    case Colours::kEight:
      pair = static_cast<short>((look.bg & 7) * 8 + ((look.fg & 7) ^ 7));
      if (look.fg & 8) attrs |= A_BOLD;
      break;
    case Colours::kNone:
      if ((look.bg & 7) != 0) attrs |= A_REVERSE;
      if (look.fg & 8) attrs |= A_BOLD;
      break;
  }
  wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wchnstr(y, x, &cc, 1);  // does not move the cursor, not even at the last cell
}

void TtyConsole::Draw() {
  const VideoState& s = last_;
  int rows = std::min(LINES, kMaxScreenRows);
  int cols = std::min(COLS, kScreenColumns);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      if (s.refresh_on && y < s.rows) {
        const Cell& c = s.at(x, y);
        PutCell(x, y, TerminalGlyph(c.ch), c.attr, s.blink);
      } else {
        PutCell(x, y, U' ', 0x00, s.blink);  // blanked, or below the PC's rows
      }
    }
  }
  drawn_valid_ = true;
  bool show = s.refresh_on && !s.cursor_hidden() && s.cursor_x >= 0 && s.cursor_x < cols &&
              s.cursor_y >= 0 && s.cursor_y < std::min(rows, s.rows);
  if (show) move(s.cursor_y, s.cursor_x);
  int visibility = show ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  refresh();
}

void TtyConsole::Present(const VideoState& screen) {
  if (restored_ || screen_ == nullptr) return;
  last_ = screen;
  have_last_ = true;
  if (screen.bells != bells_seen_) {
    bells_seen_ = screen.bells;
    beep();
  }
  Draw();
}

void TtyConsole::PollKeys(KeyboardState* keyboard) {
  if (restored_ || screen_ == nullptr) return;
  for (int n = 0; n < kMaxReadsPerPoll; ++n) {
    int code = wgetch(stdscr);
    if (code == ERR) break;
    if (code == KEY_RESIZE) {
      // The terminal changed size: everything is drawn anew.
      drawn_valid_ = false;
      clear();
      if (have_last_) Draw();
      else refresh();
      continue;
    }
    decoder_.Feed(code, &keyboard->buffer);
  }
  decoder_.Flush(&keyboard->buffer);
}

// The last screen as UTF-8 text with SGR colours, cut to the terminal's width:
// blank cells (a blank glyph on black) at the ends of rows and blank rows at the
// bottom are left out; every row ends in plain colours and a newline. The cells
// are given even when the door had switched refresh off.
std::string TtyConsole::LastScreenText(int width) const {
  const VideoState& s = last_;
  int cols = std::min(width, kScreenColumns);
  int last_row = -1;
  std::vector<int> ends(static_cast<size_t>(s.rows), 0);
  for (int y = 0; y < s.rows; ++y) {
    int end = cols;
    while (end > 0 && IsBlank(s.at(end - 1, y), s.blink)) --end;
    ends[static_cast<size_t>(y)] = end;
    if (end > 0) last_row = y;
  }
  std::string out;
  for (int y = 0; y <= last_row; ++y) {
    int shown = -1;  // the attribute the text is in; -1 plain
    for (int x = 0; x < ends[static_cast<size_t>(y)]; ++x) {
      const Cell& c = s.at(x, y);
      if (c.attr != shown) {
        Look look = LookOf(c.attr, s.blink);
        out += "\033[0;";
        out += std::to_string((look.fg & 8 ? 90 : 30) + kPcToAnsi[look.fg & 7]) + ";";
        out += std::to_string((look.bg & 8 ? 100 : 40) + kPcToAnsi[look.bg & 7]);
        out += look.blink ? ";5m" : "m";
        shown = c.attr;
      }
      AppendUtf8(TerminalGlyph(c.ch), &out);
    }
    if (shown >= 0) out += "\033[0m";
    out += '\n';
  }
  return out;
}

void TtyConsole::Restore() {
  if (restored_ || !opened_) return;
  restored_ = true;
  int width = screen_ ? COLS : kScreenColumns;
  if (screen_ != nullptr) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }
  // Exactly the modes found; the guard need not do it again (its leave sequence
  // would now move the cursor back over the printed screen).
  tcsetattr(1, TCSANOW, &output_modes_);
  tcsetattr(0, TCSANOW, &input_modes_);
  ForgetTerminalModes(1);
  ForgetTerminalModes(0);
  if (have_last_) {
    std::string text = LastScreenText(width);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

}  // namespace

std::unique_ptr<Console> NewTtyConsole(std::string* error) {
  auto console = std::make_unique<TtyConsole>();
  if (!console->Open(error)) return nullptr;
  return console;
}

}  // namespace pc
