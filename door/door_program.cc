// The running door program's identity, arguments and own settings (door_program.h).
#include "door/door_program.h"

#include <utility>

#include "output/text_utils.h"

namespace vellomar {

namespace {

struct Running {
  DoorProgram program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> values;
};

// Built on the first call, so start-up code in other files can use it whatever the order of
// initialization.
Running& TheDoor() {
  static Running running;
  return running;
}

}  // namespace

const DoorProgram& CurrentDoorProgram() { return TheDoor().program; }

void SetCurrentDoorProgram(const DoorProgram& program) { TheDoor().program = program; }

bool IsDoorSettingKey(const std::string& key) {
  for (const DoorSettingKey& k : TheDoor().program.settings)
    if (UpperCase(k.key) == UpperCase(key)) return true;
  return false;
}

void SetDoorArguments(const std::vector<std::string>& args) { TheDoor().args = args; }

void SetDoorSettingValues(const std::vector<std::pair<std::string, std::string>>& values) {
  TheDoor().values = values;
}

// Assigns in place: a reference held from CurrentDoorProgram stays valid but then shows the
// unnamed door.
void ResetDoorProgram() { TheDoor() = Running{}; }

std::vector<std::string> DoorArguments() { return TheDoor().args; }

// The declared keys decide: a key missing from the program's settings gives "" even when a value
// was stored for it, and a declared key without a value gives its default.
std::string DoorSetting(const std::string& key) {
  const Running& r = TheDoor();
  for (const DoorSettingKey& k : r.program.settings) {
    if (UpperCase(k.key) != UpperCase(key)) continue;
    // The last value given wins, as for the kit's own keys.
    std::string value = k.default_value;
    // A key given with an empty value also replaces the default.
    for (const auto& [given, v] : r.values)
      if (UpperCase(given) == UpperCase(key)) value = v;
    return value;
  }
  return "";
}

}  // namespace vellomar
