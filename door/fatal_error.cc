#include "door/fatal_error.h"

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/bbs_files.h"
#include "door/shutdown.h"
#include "door/write_troubles.h"
#include "platform/dos/dos.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

// Set while a fatal error is being reported: a second one raised by the clean-up
// (the port, the vectors) ends the program at once with its own number.
bool g_reporting = false;

struct ReportingGuard {
  ReportingGuard() { g_reporting = true; }
  // Halt leaves by unwinding; the next program run in this process starts clean.
  ~ReportingGuard() { g_reporting = false; }
};

}  // namespace

void ResetFatalErrorReport() { g_reporting = false; }

void FatalIoError(int error, const std::string& dos_path, const std::string& operation) {
  if (g_reporting) pc::Halt(error);
  ReportingGuard guard;

  // The run-time's report: no shutdown step, no log entry, nothing to the caller.
  std::string report = "Runtime error " + std::to_string(error) + ": " + pc::DosErrorText(error) + " while " +
                       operation + " " + SysopPath(dos_path);
  if (pc::WhereX() != 1) LocalRawWrite("\r\n");
  WriteSysopLine(report);

  // The port and its receive handler must not outlive the program; closing keeps
  // the line up.
  CommClose();
  UnlockNode();
  RestoreBreakVectors();
  pc::Halt(error);
}

}  // namespace vellomar
