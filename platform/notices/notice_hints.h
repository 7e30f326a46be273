// The platform's line after a DOS program's own terse notice: the door speaks to
// a sysop at a DOS prompt ("Set enviromentstring (e.g. SET KOLTAN=C:\KOLTAN)"),
// and the PC, which knows what the program found, adds one line that tells a
// Linux sysop what to set and how, as the drive mapping's lines do for a path
// (dos.h, DosPathHints). The door's words stay exactly as they are.
#pragma once

#include <string>
#include <vector>

namespace pc {

// The lines (code page 437, with the mark) the platform adds after the notice
// `cp437_line`: for "SET NAME=example" while NAME is not set, the shell's way to
// set it (in quotes, with the drive setting its example's drive needs); for a
// notice about the "Commandline", what the command line held; for a notice that
// the "Fossil driver" is not loaded while DOOR_FOSSIL=off keeps it away, that
// setting. REQUIRES: a machine is installed.
std::vector<std::string> NoticeHints(const std::string& cp437_line);

}  // namespace pc
