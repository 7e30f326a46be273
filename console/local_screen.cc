// The local screen as the rest of the door sees it: the writers that echo caller
// output, the raw writer, the clear-screen operation and the choice of text mode.
#include "console/local_console.h"
#include "console/status_line.h"
#include "door/door_session.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

// The BBS's screen-line choices, in the order 25, 30, 34, 43, 50, 60 lines.
constexpr int kScreenLineChoices = 6;
constexpr int kFiftyLineChoice = 4;

}  // namespace

void LocalWrite(const std::string& text) { AnsiWrite(text.data(), text.size()); }

// The line end bypasses the interpreter: it is written in the current attribute
// and never completes or breaks a pending sequence.
void LocalWriteLine(const std::string& text) {
  LocalWrite(text);
  pc::CrtWrite(13);
  pc::CrtWrite(10);
}

void LocalRawWrite(const std::string& text) { pc::CrtWrite(text.data(), text.size()); }

void WriteSysopLine(const std::string& line) {
  LocalRawWrite(line);
  pc::CrtWrite("\r\n", 2);
  pc::SysopNotice(line);
}

void WriteSysopNotice(const std::string& line) {
  pc::CrtWriteAside(line.data(), line.size());
  pc::SysopNotice(line);
}

// With the status line shown, its two rows are drawn afresh and the caller's output
// goes below them; without it the whole screen is the window again.
void ClearLocalScreen() {
  int lines = Door().LocalLines;
  if (Drop().StatusLineOn()) {
    ResetTextMode();
    pc::SetWindow(1, 3, pc::kScreenColumns, lines);
    DrawStatusLine();
    pc::GotoXY(1, 1);
  } else {
    pc::SetWindow(1, 1, pc::kScreenColumns, lines);
    ResetTextMode();
  }
}

// Every choice the sysop set selects the mode once, in order, so the last one wins;
// only the 50-line choice uses the 8x8 font, the others end in 25 rows.
void ResetTextMode() {
  int mode = Config().MonoDisplay() ? 2 : 3;
  for (int i = 0; i < kScreenLineChoices; ++i) {
    if (Config().ScreenLines(i)) pc::SetTextMode(mode, i == kFiftyLineChoice);
  }
}

}  // namespace vellomar
