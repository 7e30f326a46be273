#include "platform/notices/platform_notice.h"

#include "platform/bios/video.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"

namespace pc {
namespace {

bool g_platform_line = false;
std::string g_ending;  // a setting that could not work, when one ended the run
// A setting found unworkable during the run, and whether the program is running
// (only then can it be ended there: while the machine shuts down, or outside a
// program, the line is told and noted).
bool g_setting_failed = false;
bool g_program_running = false;

}  // namespace

void PlatformSysopNotice(const std::string& cp437_line) {
  g_platform_line = true;
  SysopNotice(cp437_line);
  g_platform_line = false;
}

void PlatformNotice(const std::string& cp437_line) {
  if (WhereX() != 1) CrtWrite("\r\n", 2);
  CrtWrite(cp437_line.data(), cp437_line.size());
  CrtWrite('\r');
  CrtWrite('\n');
  PlatformSysopNotice(cp437_line);
}

void PlatformNoticeAside(const std::string& cp437_line) {
  CrtWriteAside(cp437_line.data(), cp437_line.size());
  PlatformSysopNotice(cp437_line);
}

void SettingCannotWork(const std::string& cp437_line, bool aside) {
  if (aside) {
    PlatformNoticeAside(cp437_line);
  } else {
    PlatformNotice(cp437_line);
  }
  g_ending = cp437_line;
  g_setting_failed = true;
  if (g_program_running) Halt(1);
}

bool TellingPlatformLine() { return g_platform_line; }
const std::string& SettingEnding() { return g_ending; }

void StartProgramRun() {
  g_setting_failed = false;
  g_ending.clear();
  g_program_running = true;
}

void ProgramReturned() { g_program_running = false; }

bool EndProgramRun() {
  g_program_running = false;
  return g_setting_failed;
}

}  // namespace pc
