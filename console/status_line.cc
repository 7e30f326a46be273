// The sysop's status line: two rows at the top of the local screen, outside the
// text window that the caller's output scrolls in.
#include "console/status_line.h"

#include <string>

#include "console/local_console.h"
#include "door/door_session.h"
#include "platform/bios/video.h"

void DrawStatusLine() {
  HideCursor();
  if (Drop().StatusLineOn()) {
    // The two rows (caller, time left, flags; the chosen information page) are
    // drawn here once the sysop status line is in.
  }
  ShowCursor();
}

// The text window covers the freed rows only while the status line is off; with it
// still on (a redraw follows) the window stays below them.
void BlankStatusRows() {
  uint8_t attr = pc::TextAttr();
  int lines = Door().LocalLines;
  pc::SetWindow(1, 1, pc::kScreenColumns, lines);
  const std::string blank_row = "@X00" + std::string(pc::kScreenColumns, ' ');
  LocalPrintCodes(blank_row);
  LocalPrintCodes(blank_row);
  if (Drop().StatusLineOn()) pc::SetWindow(1, 3, pc::kScreenColumns, lines);
  pc::SetTextAttr(attr);
}

std::string NextEventText() { return ""; }
