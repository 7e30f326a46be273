// The local mode of a door (-L): a caller made up on the spot, so that a door can be
// tried with no BBS and no BBS files at all. The sysop is the caller, at the local
// screen and keyboard, with an hour to spend and an ANSI terminal.
#pragma once

namespace vellomar {

// The length of the made-up call.
constexpr int kLocalCallMinutes = 60;

// Start-up steps 2 to 9 for the local caller: the door's settings file when there
// is one (DOOR.INI), the records filled as a local logon from a drop file would
// fill them, the string table when the settings name one.
void StartLocalCaller();

}  // namespace vellomar
