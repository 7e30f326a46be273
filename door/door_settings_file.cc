// Finding DOOR.INI and reading the door's own keys from it (door_settings_file.h).
#include "door/door_settings_file.h"

#include "door/door_ini.h"
#include "door/door_program.h"
#include "door/foreign_start.h"
#include "door/startup.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"

namespace vellomar {

const char* const kDoorDirectory = ".";

namespace {

constexpr char kDoorIniName[] = "DOOR.INI";
constexpr size_t kLargestIni = 16384;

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
  if (CurrentDoorProgram().settings.empty()) return;
  bool named = false;
  const std::string path = FindDoorIni(&named);
  if (path.empty()) return;
  std::string text;
  pc::DosHandle h = pc::kNoHandle;
  int r = pc::DosOpen(path, pc::DosOpenMode::kRead, &h);
  if (r == pc::kDosOk) {
    text.assign(kLargestIni + 1, '\0');
    size_t got = 0;
    r = pc::DosRead(h, text.data(), text.size(), &got);
    const int closed = pc::DosClose(h);
    if (r == pc::kDosOk) r = closed;
    text.resize(got);
  }
  if (r != pc::kDosOk) FailStartUp("\xFE " + std::string(kDoorIniSetting) + ": " + path + ": " + pc::DosErrorText(r));
  if (text.size() > kLargestIni) FailStartUp("\xFE " + path + ": longer than " + std::to_string(kLargestIni) + " bytes");
  DoorIni ini = DefaultDoorIni(kDoorDirectory);
  std::string why;
  if (!ParseDoorIni(text, &ini, &why, CurrentDoorProgram().name, IsDoorSettingKey)) FailStartUp("\xFE " + path + " " + why);
  SetDoorSettingValues(ini.door_values);
}

}  // namespace vellomar
