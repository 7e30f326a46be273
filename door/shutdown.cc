#include "door/shutdown.h"

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/bbs_files.h"
#include "door/door_session.h"
#include "door/framework_name.h"
#include "door/write_troubles.h"
#include "output/text_utils.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/dos.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/dos/text_file.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr char kBanner73[] = "Vellomar Door Framework v1.0  -  door closed, node handed back to the BBS";
static_assert(sizeof(kBanner73) - 1 == 73, "the closing banner is 73 characters");
static_assert(NamesTheFramework(kBanner73), "the closing banner names the framework");

// Closes the capture file when capture is on. A failed close loses at most the
// capture's tail; the door's end goes on, and the sysop is told.
void CloseCaptureFile() {
  DoorSession& d = Door();
  if (!d.Drop.CaptureOn() || !d.CaptureFile) return;
  if (d.CaptureFile->IsOpen()) {
    const std::string path = d.CaptureFile->path();
    const int r = d.CaptureFile->Close();
    if (r != pc::kDosOk) TellWriteTrouble("capture file", path, r);
  }
  d.CaptureFile.reset();
}

// Gives back the string table's memory (every entry then reads as empty) and a
// saved screen still held.
void ReleaseDoorMemory() {
  std::vector<std::string>(200).swap(Door().Strings);
  Door().SavedScreen.reset();
}

}  // namespace

const char* const kBannerLine73 = kBanner73;

void RestoreBreakVectors() {
  DoorSession& d = Door();
  if (!d.BreakVectorsSaved) return;
  pc::SetIntVec(0x1B, d.SavedInt1B);
  pc::SetIntVec(0x23, d.SavedInt23);
}

void CloseDoor() {
  CloseCaptureFile();
  ReleaseDoorMemory();
  // The caller stays on line: nothing is sent and DTR stays up.
  CommClose();
  UnlockNode();
}

namespace {
bool g_shut_down_begun = false;
// Halt leaves by unwinding; the next program run in this process starts anew.
struct ShutDownMark {
  ShutDownMark() { g_shut_down_begun = true; }
  ~ShutDownMark() { g_shut_down_begun = false; }
};
}  // namespace

bool ShutDownBegun() { return g_shut_down_begun; }

void ShutDown(uint8_t code, const std::string& reason, bool hangup) {
  ShutDownMark begun;
  const int exit_code = code;
  // A node file that cannot be written is told after the closing lines, which
  // clear the screen.
  HoldWriteTroubles();
  WriteNodeStatus(0, "");

  if (Config().ConnectSpeed() != 0 && hangup) {
    CommSend(Config().HangupText() + "\r\r");
    CommHangUp();
  }
  // (The run-time keeps no pending I/O error state here: every file operation's
  // result has been taken by its caller.)

  pc::SetTextMode(3, false);
  WriteSysopLine(kBannerLine73);
  WriteSysopLine(std::string(76, '\xC4'));
  // (A local logon has no port to close.)
  if (CommPortInUse()) WriteSysopLine("\xFE Closing Comport.");

  CommFlush();
  CommClose();
  CloseCaptureFile();
  ShowHeldWriteTroubles();
  ReleaseDoorMemory();
  UnlockNode();
  RestoreBreakVectors();
  if (!reason.empty()) WriteSysopLine("\xFE " + reason);
  pc::Halt(exit_code);
}

void WriteLog(const std::string& text) {
  if (Drop().LocalOnly()) return;
  const std::string path = Config().LogDir() + "\\LOG" + std::to_string(Drop().DropNode()) + ".TXT";
  // The entry is lost when the file cannot be written, and the door goes on; the
  // sysop is told.
  pc::TextFile log;
  int r = pc::DosFileExists(path) ? log.Append(path) : log.Create(path);
  if (r == pc::kDosOk) {
    r = log.WriteLine(TimeText() + "  " + text);
    const int closed = log.Close();
    if (r == pc::kDosOk) r = closed;
  }
  if (r != pc::kDosOk) TellWriteTrouble("activity log", path, r);
}

}  // namespace vellomar
