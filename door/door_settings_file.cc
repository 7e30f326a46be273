// Finding DOOR.INI and reading the door's own keys from it (door_settings_file.h).
#include "door/door_settings_file.h"

#include "door/door_program.h"
#include "door/foreign_start.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"

namespace vellomar {

const char* const kDoorDirectory = ".";

namespace {

constexpr char kDoorIniName[] = "DOOR.INI";

}  // namespace

std::string FindDoorIni(bool* named) {
  std::string path = pc::GetEnv(kDoorIniSetting);
  *named = !path.empty();
  if (*named) return path;
  for (const std::string& dir : {std::string(kDoorDirectory), pc::ProgramDirectory()}) {
    path = dir + "\\" + kDoorIniName;
    if (pc::DosFileExists(path)) return path;
  }
  return "";
}

void ReadDoorOwnSettings() {
  // The same file, read and checked as for a drop-file start; only the door's
  // own keys are taken from it here.
  if (!CurrentDoorProgram().settings.empty()) ReadDoorSettings();
}

}  // namespace vellomar
