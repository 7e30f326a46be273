// The split-screen chat (F3): the sysop's text in the upper window, the caller's in
// the lower one, on a screen drawn from the BBS's "SPLIT" file. Every move is an ANSI
// cursor position sent through the output pipeline, so the caller's screen and the
// sysop's show the same picture. Each window keeps only the line being typed and the
// one before it: that is all a scroll draws again.
//
// What either side typed is data, not the BBS's text: it goes out exactly as typed,
// so a caller who types "@HANGUP@" or "@CLS@" sees those characters and nothing
// acts on them. Only the colour prefix from the string table has its codes act.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "comm/comm_port.h"
#include "console/local_file_viewer.h"
#include "console/key_readers.h"
#include "console/seat_report.h"
#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "door/bbs_files.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/string_table.h"
#include "door/text_directory.h"
#include "output/code_expander.h"
#include "output/file_display.h"
#include "output/output_pipeline.h"
#include "output/prompts.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/machine.h"
#include "supervision/call_supervision.h"
#include "supervision/chat.h"
#include "supervision/chat_text.h"
#include "supervision/chat_time.h"

namespace vellomar {

namespace {

constexpr uint8_t kBackspace = 8, kEnter = 13, kEsc = 27, kBlank = 32;
constexpr uint8_t kAltR = 19;
constexpr uint8_t kChatActivity = 17;
// Text runs from column 2 to column 78; a character for column 79 starts a new line.
constexpr int kFirstColumn = 2, kLastColumn = 78, kWindowWidth = 77;
// A line never holds more than this, whatever the columns say.
constexpr size_t kMaxLine = 80;
constexpr int kNameColumn = 60, kNameWidth = 13, kSysopNameRow = 11, kCallerNameRow = 22;
// Each further byte of a caller's key sequence comes within this time of the one
// before, or it is not part of the sequence (as for GetKey).
constexpr int kSequenceByteMs = 1000;
// A sequence longer than this is not a terminal's key: the rest is typed text.
constexpr int kMaxSequence = 16;

struct ChatWindow {
  int first_row, last_row;
  std::string prefix;    // the typist's colour prefix
  std::string previous;  // the line before the current one (at most kMaxLine)
  std::string current;   // the line being typed (at most kMaxLine)
  int column = kFirstColumn;
  int row;
};

void ShowNames() {
  CursorTo(kNameColumn, kSysopNameRow);
  PrintTyped("", PadCut(Config().SysopName(), kNameWidth, true));
  CursorTo(kNameColumn, kCallerNameRow);
  PrintTyped("", PadCut(Caller().Handle(), kNameWidth, true));
}

// The chat screen's frame. The file's display leaves paging on; a chat line must
// never stop at a more prompt.
void ShowSplitScreen() {
  DisplayFile(CallerTextDir() + "\\SPLIT");
  Door().PagingOn = false;
}

// Alt-R, and after Alt-V: the frame again, with the names and what each window
// still holds (its line before the current one and the current one), so that the
// typing goes on where the screen shows it.
void Redraw(const ChatWindow& sysop, const ChatWindow& caller) {
  ShowSplitScreen();
  ShowNames();
  for (const ChatWindow* w : {&sysop, &caller}) {
    if (w->row > w->first_row) {
      CursorTo(kFirstColumn, w->row - 1);
      PrintTyped(w->prefix, w->previous);
    }
    CursorTo(kFirstColumn, w->row);
    PrintTyped(w->prefix, w->current);
  }
}

// Blanks the window and shows its last two lines on its first two rows; typing
// goes on at its third row.
void Scroll(ChatWindow& w) {
  for (int row = w.first_row; row <= w.last_row; ++row) {
    CursorTo(kFirstColumn, row);
    Print(std::string(kWindowWidth, ' '));
  }
  CursorTo(kFirstColumn, w.first_row);
  PrintTyped(w.prefix, w.previous);
  CursorTo(kFirstColumn, w.first_row + 1);
  PrintTyped(w.prefix, w.current);
  w.column = kFirstColumn;
  w.row = w.first_row + 2;
}

// The character at 1-based position `at` of the line; a blank outside it.
uint8_t CharAt(const std::string& line, int at) {
  return at >= 1 && static_cast<size_t>(at) <= line.size() ? static_cast<uint8_t>(line[at - 1]) : kBlank;
}

// The run of non-blanks at the end of the line.
std::string LastWord(const std::string& line) {
  size_t start = line.size();
  while (start > 0 && line[start - 1] != ' ') --start;
  return line.substr(start);
}

// The line is full: a new one begins, and takes the last word along when the
// character goes on a word (neither it nor the one before the cursor is a blank)
// and the line has another word to keep.
void Wrap(ChatWindow& w, uint8_t c) {
  std::string moved;
  if (!WordAt(w.current, 2).empty() && c != kBlank && CharAt(w.current, w.column - 2) != kBlank) {
    moved = LastWord(w.current);
    CursorTo(w.column, w.row);
    EraseBack(static_cast<uint8_t>(moved.size()));
    w.current.erase(w.current.size() - moved.size());
  }
  w.column = kFirstColumn;
  ++w.row;
  if (w.row > w.last_row) Scroll(w);
  w.previous = w.current;
  w.current = moved;
  CursorTo(w.column, w.row);
  PrintTyped(w.prefix, w.current);
  w.column = static_cast<int>(w.current.size()) + kFirstColumn;
}

// One character typed into its typist's window; after Enter the cursor waits in
// the other window.
void Show(ChatWindow& w, const ChatWindow& other, uint8_t c) {
  if (c == kBackspace) {
    if (w.column > kFirstColumn) {
      CursorTo(w.column, w.row);
      EraseBack(1);
      --w.column;
      // Position column - 1 of the line (1-based): the character just erased.
      const size_t at = static_cast<size_t>(w.column - kFirstColumn);
      if (at < w.current.size()) w.current.erase(at, 1);
    }
  } else if (c == kEnter) {
    w.column = kFirstColumn;
    ++w.row;
    CursorTo(w.column, w.row);
  } else {
    if (w.column > kLastColumn) Wrap(w, c);
    CursorTo(w.column, w.row);
    ++w.column;
    if (w.current.size() < kMaxLine) w.current += static_cast<char>(c);
    PrintTyped(w.prefix, std::string(1, static_cast<char>(c)));
  }
  if (w.row > w.last_row) Scroll(w);
  if (c == kEnter) {
    w.previous = w.current;
    w.current.clear();
    CursorTo(other.column, other.row);
  }
}

// Codes 32 and above, Enter and Backspace are typed text; Tab and the other
// control codes are not.
bool Showable(uint8_t c) { return c >= kBlank || c == kEnter || c == kBackspace; }

uint64_t NowMs() { return pc::Pc().clock().Millis(); }

// The caller's terminal sends its cursor and function keys as ESC sequences
// (ESC "[" parameters and a final letter, or ESC "O" and a letter). They carry no
// text for the chat and are dropped whole. The decoder never waits: a byte that
// comes later than a second after the one before, or that cannot belong to a
// sequence, is the caller's own again.
class CallerSequence {
 public:
  // True when the byte is part of a sequence (and dropped).
  bool Swallows(uint8_t c) {
    const uint64_t now = NowMs();
    // (The bytes come over the line: the host's real second, whatever the clock's rate.)
    if (state_ != kGround && now - last_ms_ > static_cast<uint64_t>(pc::LineSpanMs(kSequenceByteMs)))
      state_ = kGround;
    last_ms_ = now;
    switch (state_) {
      case kGround:
        if (c != kEsc) return false;
        Enter(kEscape);
        return true;
      case kEscape:
        if (c == kEsc) return true;
        if (c == '[') return Enter(kControl), true;
        if (c == 'O') return Enter(kSingleShift), true;
        state_ = kGround;
        return false;
      case kControl:
        if (c >= 0x40 && c <= 0x7E) return state_ = kGround, true;  // the final byte
        if (c >= 0x20 && c <= 0x3F && ++length_ <= kMaxSequence) return true;  // parameters
        state_ = kGround;
        return false;
      case kSingleShift:
        state_ = kGround;
        return c >= 0x40 && c <= 0x7E;
    }
    return false;
  }

 private:
  enum State { kGround, kEscape, kControl, kSingleShift };
  void Enter(State s) {
    state_ = s;
    length_ = 0;
  }
  State state_ = kGround;
  int length_ = 0;
  uint64_t last_ms_ = 0;
};

// The sysop's key, read straight from the keyboard: the chat's own few extended
// keys act here; the character to show, or -1. Esc and F1 end the chat.
int TakeSysopKey(const ChatWindow& sysop, const ChatWindow& caller, bool* ending) {
  CheckTimeLeft();
  const uint8_t c = pc::ReadKey();
  if (c == kEsc) *ending = true;
  if (c != 0) return Showable(c) && c != kEsc ? c : -1;
  switch (pc::ReadKey()) {
    case scan::kF1:
      *ending = true;
      break;
    case scan::kAltV:
      ViewLocalFile();
      Door().PagingOn = false;
      Redraw(sysop, caller);
      break;
    case kAltR:
      Redraw(sysop, caller);
      break;
    case scan::kAltQ:
      ToggleCapture();
      DrawStatusLine();
      break;
    default:
      break;
  }
  return -1;
}

// Marks the chat as running for its whole length, however it ends, so that the
// key readers under it (Alt-V's pause, a more prompt) start no second chat.
struct InChatMark {
  InChatMark() {
    Door().InChat = true;
    ReportChat(true);  // the sysop's monitor shows the node in chat
  }
  ~InChatMark() {
    Door().InChat = false;
    ReportChat(false);
  }
  InChatMark(const InChatMark&) = delete;
  InChatMark& operator=(const InChatMark&) = delete;
};

}  // namespace

void SplitChat() {
  // Noted for the key readers' tests, which check that F3 runs the chat.
  InChatMark in_chat;
  DoorSession& d = Door();
  WriteLog("Sysop started splitchat.");
  const std::string start_time = TimeText();
  WriteNodeStatus(kChatActivity, "");
  d.PagingOn = false;
  Drop().SetChatRequest(false);
  DrawStatusLine();
  if (Caller().Language() < 1 || Caller().Language() > 5) Caller().SetLanguage(1);
  ShowSplitScreen();
  ShowNames();

  ChatWindow sysop{2, 10, SysopChatPrefix(), "", "", kFirstColumn, 2};
  ChatWindow caller{12, 21, CallerChatPrefix(), "", "", kFirstColumn, 12};
  CallerSequence sequence;

  for (bool ending = false; !ending;) {
    int sysop_char = -1, caller_char = -1;
    bool took = false;
    // The key IdleCheck saw may have been taken by what it ran (an event's display
    // that paused): it is looked for again, so the read never waits.
    if (IdleCheck() && pc::KeyPressed()) {
      took = true;
      sysop_char = TakeSysopKey(sysop, caller, &ending);
    }
    // The wait returns the caller's byte at once (or ends the call when the carrier
    // went meanwhile), and checks the caller's time.
    if (!Drop().LocalOnly() && CommCharWaiting()) {
      took = true;
      const uint8_t c = WaitKey();
      if (!sequence.Swallows(c) && Showable(c)) caller_char = c;
    }
    if (sysop_char >= 0) Show(sysop, caller, static_cast<uint8_t>(sysop_char));
    if (caller_char >= 0) Show(caller, sysop, static_cast<uint8_t>(caller_char));
    if (!took && !ending) pc::IdleFor(SupervisionIdleMs());
  }

  PrintLine("@CLS@");
  d.PagingOn = true;
  const int32_t duration = ElapsedSeconds(start_time, TimeText());
  AddChatTime(duration);
  WriteLog("Sysop ended splitchat.");
}

}  // namespace vellomar
