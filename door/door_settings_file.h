// Where the door's settings file DOOR.INI is found, and the door's own keys from
// it under this BBS's own start (where the BBS's files give the kit's settings).
#pragma once

#include <string>

namespace vellomar {

// The settings file: the one DOOR_INI names (`*named` set), else DOOR.INI in the
// working directory the BBS started the door in, else DOOR.INI beside the
// program. Empty when none is there.
std::string FindDoorIni(bool* named);

// The directory every directory setting of DOOR.INI defaults to: the working
// directory (never the program's own, which for an installed door is a
// directory of programs).
extern const char* const kDoorDirectory;

// Under this BBS's own start: a door with settings of its own reads them from the
// settings file when there is one (its kit keys are checked but not used: the
// BBS's configuration gives them). A bad file ends the start-up with its notice.
void ReadDoorOwnSettings();

}  // namespace vellomar
