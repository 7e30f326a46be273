/*
 * Ends the run over an unusable user base: the sysop's line comes first, then port and break
 * vectors are released, because pc::Halt does not return.
 */
#include "toplist/user_base_error.h"

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/shutdown.h"
#include "platform/bios/video.h"
#include "platform/dos/process.h"

namespace vellomar {

void FailUserBase(int exit_code, const std::string& path, const std::string& what) {
  if (pc::WhereX() != 1) LocalRawWrite("\r\n");
  WriteSysopLine("\xFE User base " + path + ": " + what);
  CommClose();
  RestoreBreakVectors();
  pc::Halt(exit_code);
}

}  // namespace vellomar
