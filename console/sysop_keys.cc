// The sysop's function-key actions. The key readers decide which key does what and
// what they return; the actions here change the call's state.
#include "console/sysop_keys.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "comm/held_send.h"
#include "console/local_console.h"
#include "console/status_line.h"
#include "door/door_session.h"
#include "door/fatal_error.h"
#include "door/shutdown.h"
#include "output/output_pipeline.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"
#include "supervision/call_supervision.h"

namespace vellomar {

namespace {

constexpr int32_t kFiveMinutes = 300;
// The page shown is this plus the cycle count: count 0 gives page 17, count 5 gives page 22.
constexpr int kFirstInformationPage = 17;
constexpr int kLastPageCycle = 5;

std::string CapturePath() { return Config().LogDir() + "\\KOLCAP." + std::to_string(Drop().DropNode()); }

// Callers add in 64 bits and narrow here, because the sum could overflow an int32: 2147483600 +
// 300 comes out as 2147483647.
int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The window below the status line, which drawing the status line leaves.
void WindowBelowStatusLine() {
  const int bottom = Door().LocalLines;
  if (pc::WindowTop() != 3 || pc::WindowBottom() != bottom) pc::SetWindow(1, 3, pc::kScreenColumns, bottom);
}

}  // namespace

void ToggleStatusLine() {
  DoorSession& d = Door();
  // Cursor rows count from the window's top, which moves by two here: row 5 below the status line
  // is row 7 of the full window. The position is therefore read before the window changes.
  const int x = pc::WhereX(), y = pc::WhereY();
  if (Drop().StatusLineOn()) {
    // BlankStatusRows reads this flag to choose the window it leaves, so the flag must be cleared
    // first.
    Drop().SetStatusLineOn(false);
    d.LineCounter = 0;
    BlankStatusRows();
    // Takes effect only where the screen has a row below LocalLines.
    pc::SetWindow(1, 1, pc::kScreenColumns, d.LocalLines + 1);
    pc::GotoXY(x, y + 2);
  } else {
    // DrawStatusLine draws nothing while the flag is off, so it is set first.
    Drop().SetStatusLineOn(true);
    d.LineCounter = 2;
    pc::SetWindow(1, 3, pc::kScreenColumns, d.LocalLines + 1);
    DrawStatusLine();
    WindowBelowStatusLine();
    pc::GotoXY(x, y - 2);
  }
}

void ToggleGraphics() { Drop().SetGraphics(CallerHasAnsi() ? "ASC" : "ANS"); }

void NextInformationPage() {
  DoorSession& d = Door();
  if (d.PageCycle > kLastPageCycle) {
    d.PageCycle = 0;
    d.StatusPage = 1;
  } else {
    d.StatusPage = static_cast<uint8_t>(d.PageCycle + kFirstInformationPage);
  }
  DrawStatusLine();
  ++d.PageCycle;
}

void ToggleCapture() {
  DoorSession& d = Door();
  const std::string path = CapturePath();
  if (!Drop().CaptureOn()) {
    pc::DosSetShareMode(0x42);
    // The file stays local until it has opened, so a failure leaves both CaptureFile and the flag
    // as they were.
    auto file = std::make_unique<pc::TextFile>();
    const int r = pc::DosFileExists(path) ? file->Append(path) : file->Create(path);
    if (r != pc::kDosOk) {
      // The sysop asked for a copy of the call; the caller's call goes on without it.
      WriteSysopNotice(PadCut("\xFE No capture: " + path + " cannot be opened (error " + std::to_string(r) + ")", 255,
                            false));
      return;
    }
    d.CaptureFile = std::move(file);
    Drop().SetCaptureOn(true);
    return;
  }
  Drop().SetCaptureOn(false);
  // The flag can be on with no file held; clearing it is then all there is to do.
  if (!d.CaptureFile) return;
  const int r = d.CaptureFile->IsOpen() ? d.CaptureFile->Close() : pc::kDosOk;
  // The result is kept in r, so the file object is gone and the flag off before a failed close is
  // reported.
  d.CaptureFile.reset();
  if (r != pc::kDosOk) FatalIoError(r, path, "closing");
}

void AddFiveMinutes() {
  DoorSession& d = Door();
  d.TimeAllowance = ClampToInt32(int64_t{d.TimeAllowance} + kFiveMinutes);
  CheckTimeLeft();
}

void TakeFiveMinutes() {
  DoorSession& d = Door();
  d.TimeAllowance = ClampToInt32(int64_t{d.TimeAllowance} - kFiveMinutes);
  CheckTimeLeft();
}

// The scan codes run without a gap from Shift-F1 to Ctrl-F10: 84 gives macro 1, 93 gives 10, 94
// gives 11 and 103 gives 20. The range is not checked here.
void PrintSysopMacro(uint8_t scan_code) { Print(Config().SysopMacro(scan_code - scan::kShiftF1 + 1)); }

void ChooseStatusPage(uint8_t scan_code) { Door().StatusPage = static_cast<uint8_t>(scan_code - scan::kAlt1 + 1); }

void SysopHangUp() { ShutDown(0, "Sysop hangup.", true); }

void SysopExit() { ShutDown(100, "Sysop exit.", false); }

void ServeEndKeysWhileSending() {
  pc::KeyboardState& k = pc::Keyboard();
  if (k.pending_scan >= 0 || !pc::KeyPressed()) return;
  for (auto it = k.buffer.begin(); it != k.buffer.end(); ++it) {
    const uint8_t ch = static_cast<uint8_t>(*it & 0xFF), scan_code = static_cast<uint8_t>(*it >> 8);
    // An Alt key has character 0 or 0xE0 and is told by its scan code: 0x2300 is Alt-H (35). A
    // plain h shares that scan code but carries its own character, so it stays in the buffer.
    if ((ch != 0 && ch != 0xE0) || (scan_code != scan::kAltH && scan_code != scan::kAltX)) continue;
    k.buffer.erase(it);
    // The call ends: its last sends wait no more for a caller who does not read.
    EndHeldSends();
    // SysopHangUp does not return, so the next line is reached for Alt-X alone.
    if (scan_code == scan::kAltH) SysopHangUp();
    SysopExit();
  }
}

}  // namespace vellomar
