// The sysop's terminal as a front end (tty_front_end.h): draws a PC screen in the
// terminal on standard input and output (ncurses, code page 437 glyphs as Unicode, 16 colours) and turns the
// keys typed there into keyboard BIOS codes (platform/terminal/tty_key_input.h),
// with the key sequences that ncurses knows for the terminal. Input is read
// without waiting; a lone Esc is decided by the clock (WakeAtMs), never by a
// blocking read.
//
// The terminal is put in raw mode (Ctrl-C is a key, nothing is echoed). Its modes
// are registered with the terminal guard before anything changes, so that a fatal
// signal puts them back too and drops the keys typed but not read. At the end the
// terminal is left exactly as found, keys typed ahead are dropped (they must not
// reach the shell) and the last screen is printed once as plain text with
// colours, so that it stays visible above the shell prompt (ncurses draws on the
// alternate screen).
//
// The screen: while the door has refresh off (the screen blanker) the terminal is
// blank; a terminal with fewer rows than the PC screen shows the status line and
// the rows around the cursor, and a line saying so at the bottom (shown_rows.h); a
// resized terminal is drawn anew. A BEL written to the screen or a speaker tone
// rings the terminal's bell, at most twice a second.
#include "platform/terminal/tty_front_end.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/terminal/seat_protocol.h"
#include "platform/terminal/shown_rows.h"
#include "platform/host/terminal_guard.h"
#include "platform/terminal/tty_bell.h"
#include "platform/terminal/tty_key_input.h"
#include "platform/terminal/tty_keys.h"

// ncurses' term.h defines capability names as macros; none are used below.
#undef lines
#undef columns

namespace pc {
namespace {

constexpr int kMaxReadsPerPoll = 8;         // reads per poll, so a flood cannot hold us

// Set by SIGWINCH: the terminal changed size. The signal also ends an idle wait
// (poll returns EINTR), so the next look at the keyboard redraws at once.
volatile sig_atomic_t g_resized = 1;
void OnResize(int) { g_resized = 1; }
// Key codes that ncurses may give out for the terminal's own extended key names
// (Ctrl-arrows and the like), above its fixed codes.
constexpr int kExtendedKeyCodes = 1024;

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

}  // namespace

class TtyFrontEnd::Impl {
 public:
  ~Impl() { Restore(); }

  bool Open(std::string* error, const std::string& no_terminal_hint);
  void Present(const VideoState& screen, uint64_t now_ms);
  TtyFrontEnd::Input PollKeys(uint64_t now_ms, std::deque<uint16_t>* keys);
  int InputFd() const { return restored_ || input_closed_ ? -1 : 0; }
  uint64_t WakeAtMs() const { return input_ ? input_->WakeAtMs() : UINT64_MAX; }
  void Restore();

  int stop_byte_ = -1;

 private:
  enum class Colours { kNone, kEight, kSixteen };
  void SetUpColours();
  void SetUpKeys();
  void FollowSize();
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
  BellLimiter bell_;
  std::vector<Drawn> drawn_ = std::vector<Drawn>(kScreenColumns * kMaxScreenRows);
  bool drawn_valid_ = false;
  int drawn_lines_ = 0, drawn_cols_ = 0;  // the terminal's size the cells were drawn for
  int cursor_visibility_ = -1;
  RowFollower follower_;  // the rows a short terminal shows
  std::unique_ptr<TtyKeyInput> input_;
  bool input_closed_ = false;  // the terminal hung up: nothing more to read
  struct sigaction old_winch_ {};
  bool winch_set_ = false;
};

bool TtyFrontEnd::Impl::Open(std::string* error, const std::string& no_terminal_hint) {
  if (!isatty(0) || !isatty(1)) {
    *error = std::string("the local console needs a terminal, but standard ") +
             (!isatty(0) ? "input" : "output") + " is not one" + no_terminal_hint;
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
  SaveTerminalModes(0, nullptr, /*drop_input=*/true);
  SaveTerminalModes(1, leave.c_str());
  opened_ = true;

  // Our own resize handler, installed first, so that ncurses keeps out of it (it
  // would report a resize only to a read of its own).
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;  // other calls carry on; poll() returns all the same
  sigemptyset(&sa.sa_mask);
  winch_set_ = sigaction(SIGWINCH, &sa, &old_winch_) == 0;
  g_resized = 1;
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
  typeahead(-1);  // always finish drawing, even while keys wait
  SetUpColours();
  SetUpKeys();
  erase();
  refresh();
  return true;
}

void TtyFrontEnd::Impl::SetUpColours() {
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

// The key sequences come from ncurses: those of the terminal description, and the
// common ones added where the description lacks them. Keys are read here, not by
// ncurses, so the keypad mode it would switch on at its first read is switched on
// now, so that the terminal sends what its description says.
void TtyFrontEnd::Impl::SetUpKeys() {
  for (const KeySequence& k : CommonKeySequences()) {
    if (key_defined(k.sequence.c_str()) == 0) define_key(k.sequence.c_str(), k.code);
  }
  std::vector<KeySequence> known;
  for (int code = KEY_MIN; code <= KEY_MAX + kExtendedKeyCodes; ++code) {
    if (code == KEY_MOUSE) continue;  // no mouse here: its bytes would follow it
    for (int count = 0;; ++count) {
      char* bound = keybound(code, count);
      if (bound == nullptr) break;
      known.push_back({bound, code});
      free(bound);
    }
  }
  input_ = std::make_unique<TtyKeyInput>(known);
  char* smkx = tigetstr(const_cast<char*>("smkx"));
  if (smkx != nullptr && smkx != reinterpret_cast<char*>(-1)) putp(smkx);
  std::fflush(stdout);
}

void TtyFrontEnd::Impl::PutCell(int x, int y, char32_t glyph, uint8_t attr, bool blink_mode) {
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

namespace {

// The door's status line, when row 1 of the screen is one: its two rows stay in
// sight on a short terminal.
int StatusRows(const VideoState& s) {
  SeatListing listing;
  return ReadStatusRow(s, &listing) ? 2 : 0;
}

}  // namespace

void TtyFrontEnd::Impl::Draw() {
  const VideoState& s = last_;
  int rows = std::min(LINES, kMaxScreenRows);
  int cols = std::min(COLS, kScreenColumns);
  ShownRows shown = follower_.Follow(LINES, s.rows, StatusRows(s), s.cursor_y);
  std::string notice = s.refresh_on && !shown.all ? ShownRowsNotice(shown, s.rows, LINES) : "";
  if (static_cast<int>(notice.size()) > cols) notice.resize(static_cast<size_t>(std::max(cols, 0)));
  for (int y = 0; y < rows; ++y) {
    const int from = shown.ScreenRow(y);
    for (int x = 0; x < cols; ++x) {
      if (s.refresh_on && from >= 0 && from < s.rows) {
        const Cell& c = s.at(x, from);
        PutCell(x, y, TerminalGlyph(c.ch), c.attr, s.blink);
      } else if (!notice.empty() && y == LINES - 1) {
        char32_t g = x < static_cast<int>(notice.size()) ? static_cast<char32_t>(notice[static_cast<size_t>(x)]) : U' ';
        PutCell(x, y, g, 0x70, s.blink);  // black on light grey
      } else {
        PutCell(x, y, U' ', 0x00, s.blink);  // blanked, or below the PC's rows
      }
    }
  }
  drawn_valid_ = true;
  drawn_lines_ = LINES;
  drawn_cols_ = COLS;
  const int cursor_row = shown.TerminalRow(s.cursor_y);
  bool show = s.refresh_on && !s.cursor_hidden() && s.cursor_x >= 0 && s.cursor_x < cols &&
              s.cursor_y >= 0 && s.cursor_y < s.rows && cursor_row >= 0 && cursor_row < rows;
  if (show) move(cursor_row, s.cursor_x);
  int visibility = show ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  refresh();
}

void TtyFrontEnd::Impl::Present(const VideoState& screen, uint64_t now) {
  if (restored_ || screen_ == nullptr) return;
  last_ = screen;
  have_last_ = true;
  if (bell_.Ring(screen.tones, screen.bells, now)) beep();
  Draw();
}

// A terminal that changed size is drawn anew at its new size.
void TtyFrontEnd::Impl::FollowSize() {
  if (!g_resized) return;
  g_resized = 0;
  winsize ws{};
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 && (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  if (drawn_valid_ && (LINES != drawn_lines_ || COLS != drawn_cols_)) {
    drawn_valid_ = false;
    clear();
    if (have_last_) Draw();
    else refresh();
  }
}

TtyFrontEnd::Input TtyFrontEnd::Impl::PollKeys(uint64_t now, std::deque<uint16_t>* keys) {
  if (restored_ || screen_ == nullptr) return Input::kClosed;
  FollowSize();
  for (int n = 0; n < kMaxReadsPerPoll && !input_closed_; ++n) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
    uint8_t bytes[512];
    ssize_t got = read(0, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (got <= 0) {
      input_closed_ = true;  // the terminal is gone: no more keys
      break;
    }
    if (stop_byte_ >= 0) {
      const void* stop = memchr(bytes, stop_byte_, static_cast<size_t>(got));
      if (stop != nullptr) {
        // What came before the stop key still counts; what follows it is dropped.
        input_->Bytes(bytes, static_cast<size_t>(static_cast<const uint8_t*>(stop) - bytes), now, keys);
        return Input::kStopped;
      }
    }
    input_->Bytes(bytes, static_cast<size_t>(got), now, keys);
  }
  input_->Tick(now, keys);
  return input_closed_ ? Input::kClosed : Input::kOpen;
}

// The last screen as UTF-8 text with SGR colours, cut to the terminal's width:
// blank cells (a blank glyph on black) at the ends of rows and blank rows at the
// bottom are left out; every row ends in plain colours and a newline. The cells
// are given even when the door had switched refresh off.
std::string TtyFrontEnd::Impl::LastScreenText(int width) const {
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

void TtyFrontEnd::Impl::Restore() {
  if (restored_ || !opened_) return;
  restored_ = true;
  int width = screen_ ? COLS : kScreenColumns;
  if (screen_ != nullptr) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (winch_set_) sigaction(SIGWINCH, &old_winch_, nullptr);
  winch_set_ = false;
  // Exactly the modes found; the guard need not do it again (its leave sequence
  // would now move the cursor back over the printed screen).
  tcflush(0, TCIFLUSH);
  tcsetattr(1, TCSANOW, &output_modes_);
  tcsetattr(0, TCSANOW, &input_modes_);
  ForgetTerminalModes(1);
  ForgetTerminalModes(0);
  if (have_last_) {
    std::string text = LastScreenText(width);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
  // Keys typed while the screen was printed go too: none reach the shell.
  tcflush(0, TCIFLUSH);
}

TtyFrontEnd::TtyFrontEnd() : impl_(std::make_unique<Impl>()) {}
TtyFrontEnd::~TtyFrontEnd() = default;

std::unique_ptr<TtyFrontEnd> TtyFrontEnd::Open(std::string* error, const std::string& no_terminal_hint) {
  std::unique_ptr<TtyFrontEnd> front(new TtyFrontEnd());
  if (!front->impl_->Open(error, no_terminal_hint)) return nullptr;
  return front;
}

void TtyFrontEnd::Present(const VideoState& screen, uint64_t now_ms) { impl_->Present(screen, now_ms); }
TtyFrontEnd::Input TtyFrontEnd::PollKeys(uint64_t now_ms, std::deque<uint16_t>* keys) {
  return impl_->PollKeys(now_ms, keys);
}
int TtyFrontEnd::InputFd() const { return impl_->InputFd(); }
uint64_t TtyFrontEnd::WakeAtMs() const { return impl_->WakeAtMs(); }
void TtyFrontEnd::set_stop_byte(int byte) { impl_->stop_byte_ = byte; }
void TtyFrontEnd::Restore() { impl_->Restore(); }

}  // namespace pc
