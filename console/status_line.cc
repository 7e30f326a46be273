// The sysop's status line: two rows at the top of the local screen, outside the
// text window that the caller's output scrolls in. Row 1 shows the caller, the
// time left and the call's switches; row 2 the information page the sysop picked.
// Every redraw builds both rows afresh from the door state.
#include "console/status_line.h"

#include <algorithm>
#include <string>

#include "console/local_console.h"
#include "door/door_session.h"
#include "door/free_heap.h"
#include "output/text_utils.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr int kAlarmPage = 16;
constexpr int kNameColumn = 7;
constexpr int kNameWidth = 30;
// The password field never shows the password itself, only whether one is set.
const std::string kPasswordMask = "********";

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Cut(const std::string& text, int width) { return PadCut(text, width, true); }

// The last row the status line's windows may reach: LocalLines, but never past the
// rows the screen shows (a window past them would not be taken).
int LastRow() { return std::min<int>(Door().LocalLines, pc::ScreenRows()); }

uint8_t NormalAttr() {
  return static_cast<uint8_t>(Config().StatusForeground() + 16 * Config().StatusBackground());
}

// Blinks while the status background is below 8 (blinking is on while drawing).
uint8_t AlarmAttr() {
  return static_cast<uint8_t>(Config().StatusHighlight() + 16 * (Config().StatusBackground() + 8));
}

// Small letter when the flag is clear, capital when set.
char FlagLetter(char small, bool set) { return set ? static_cast<char>(small - 'a' + 'A') : small; }

std::string FirstRow() {
  const UserRecord& u = Caller();
  const DropRecord& drop = Drop();
  std::string flags;
  flags += FlagLetter('a', drop.Graphics() == "ANS");
  flags += FlagLetter('s', drop.FlagS());
  flags += FlagLetter('c', drop.FlagC());
  flags += FlagLetter('q', drop.CaptureOn());
  flags += FlagLetter('f', u.FlagF() || drop.SysopFlagF());
  return " User:" + Cut(u.Handle(), kNameWidth) + "     Time:" + LongToText(u.TimeLeft() / 60, 10) +
         "        Flags: " + "[" + flags + "-] ";
}

std::string HeapText() { return Cut(LongToText(FreeHeapBytes() / 1024, 0) + "k", 10); }

std::string LocationField() { return " Location:" + Cut(Caller().Location(), 30); }

// Bytes as a whole number and the file count in brackets, cut to 16.
std::string TransferField(double bytes, int32_t files) {
  return Cut(RealToText(bytes, 0) + "(" + LongToText(files, 0) + ")", 16);
}

std::string SecondRow(int page) {
  const UserRecord& u = Caller();
  switch (page) {
    case 1:
      return LocationField() + " Heap memory: " + HeapText() + Blanks(13) + Blanks(3);
    case 2:
      return LocationField() + " UL:" + TransferField(u.UpBytes(), u.UpFiles()) + " DL:" +
             TransferField(u.DownBytes(), u.DownFiles());
    case 3:
      return LocationField() + " Next event:" + Cut(NextEventText(), 28);
    case 4:
      return LocationField() + " ConfAxx: [" + Cut(u.ConfAccess(), 3) + "] Securitylevel: [" +
             IntToText(u.Security(), 3) + "]    ";
    case 9:
      return std::string(" Hidden: ") + (u.Hidden() ? "Yes" : "No ") + " Lines:" + IntToText(u.PageLength(), 3) +
             Blanks(21) + Blanks(40);
    case 10:
      return " Password:" + Cut(u.Password().empty() ? "" : kPasswordMask, 30) + " Heap memory: " + HeapText() +
             Blanks(13) + Blanks(3);
    case kAlarmPage:
      return Blanks(40) + " Heap memory: " + HeapText() + Blanks(13) + Blanks(3);
    default:
      return LocationField() + Blanks(23) + HeapText() + Blanks(13) + Blanks(3);
  }
}

}  // namespace

void DrawStatusLine() {
  HideCursor();
  if (Drop().StatusLineOn()) {
    const uint8_t attr = pc::TextAttr();
    const int x = pc::WhereX();
    const int y = pc::WhereY();
    const int last = LastRow();
    pc::SetWindow(1, 1, pc::kScreenColumns, last);
    SetBlinkMode(false);
    pc::GotoXY(1, 1);

    WriteAttrText(NormalAttr(), FirstRow());
    pc::GotoXY(1, 2);
    const int page = Door().StatusPage;
    WriteAttrText(NormalAttr(), SecondRow(page));

    if (page == kAlarmPage) {
      pc::GotoXY(1, 2);
      WriteAttrText(AlarmAttr(), " INCOMMING CALL!");
      SetBlinkMode(false);
    }

    pc::GotoXY(kNameColumn, 1);
    if (Drop().ChatRequest()) {
      WriteAttrText(AlarmAttr(), Cut(Caller().Handle(), kNameWidth));
      SetBlinkMode(false);
    }
    pc::SetWindow(1, 3, pc::kScreenColumns, last);
    ShowCursor();
    pc::GotoXY(x, y);
    pc::SetTextAttr(attr);
  }
  ShowCursor();
}

// The text window covers the freed rows only while the status line is off; with it
// still on (a redraw follows) the window stays below them.
void BlankStatusRows() {
  uint8_t attr = pc::TextAttr();
  int lines = LastRow();
  pc::SetWindow(1, 1, pc::kScreenColumns, lines);
  const std::string blank_row = "@X00" + std::string(pc::kScreenColumns, ' ');
  LocalPrintCodes(blank_row);
  LocalPrintCodes(blank_row);
  if (Drop().StatusLineOn()) pc::SetWindow(1, 3, pc::kScreenColumns, lines);
  pc::SetTextAttr(attr);
}

std::string NextEventText() {
  const EventSlot& e = Door().NextEvent;
  std::string text = e.time;
  switch (e.type & 0x0F) {
    case 0: text += " No Event "; break;
    case 1: text += " BBS Reset "; break;
    case 2: text += " Exit BBS "; break;
    case 3: text += " Online Door " + e.argument + " "; break;
    case 4: text += " Cd Start Track:" + e.argument + " "; break;
    case 5: text += " Cd Stop"; break;
    case 6: text += " Type " + e.argument + " "; break;
    case 7: text += " Offline Door " + e.argument + " "; break;
    case 8: text += " Beep " + e.argument + " "; break;
    case 9: text += " Forced Logoff "; break;
    default: break;
  }
  return text;
}

}  // namespace vellomar
