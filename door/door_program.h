// The door program the kit is running: its name, version and own settings as the
// door's entry point (RunDoor) gave them, and the door's own arguments. A program
// that starts without RunDoor (the top list, the kit's tests) runs as the kit's
// unnamed door: no settings of its own.
#pragma once

#include <string>
#include <vector>

#include "vellomar/door.h"

namespace vellomar {

const DoorProgram& CurrentDoorProgram();
void SetCurrentDoorProgram(const DoorProgram& program);
// True when `key` (any letter case) is one of the door's own settings.
bool IsDoorSettingKey(const std::string& key);
// The door's own arguments, as RunDoor found them on the command line.
void SetDoorArguments(const std::vector<std::string>& args);
// What DOOR.INI said for the door's own keys (key as declared, value), replacing
// what was there.
void SetDoorSettingValues(const std::vector<std::pair<std::string, std::string>>& values);
// The DOS program RunDoor runs: the kit's start (comm state, start-up from the
// command line's options), paging as the door asks, `door_main`, the close.
// Returns door_main's exit code.
int DoorMainLine(int (*door_main)());
// Back to the kit's unnamed door with no arguments and no values (tests).
void ResetDoorProgram();

}  // namespace vellomar
