// Starting the emulated PC from its settings, and running a DOS program on it.
//
// Settings (environment), checked first by platform/settings/settings_check.h (an unknown
// DOOR_ name is warned about): DOOR_CONSOLE (tty, none, socket:PATH),
// DOOR_COM1..DOOR_COM8 (wires),
// DOOR_COMn_BASE / DOOR_COMn_IRQ (a UART moved to an override, platform/chips/com_ports.h),
// DOOR_FOSSIL (on, off), DOOR_DRIVE_A..DOOR_DRIVE_Z (drive directories),
// DOOR_CLOCK_RATE (1 to 10000: the clock runs that many times as fast as the
// host's, for trying the time-outs; default 1).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/machine.h"

namespace pc {

// Builds the machine the settings describe: the real clock, the console, the
// UARTs with their wires and the FOSSIL driver. Returns null with a message in
// *error when a setting is wrong or a wire cannot be opened.
std::unique_ptr<Machine> BootFromSettings(std::string* error);

// True when the local console is drawn on standard input and output (the `tty`
// console): they are the sysop's terminal then, never a caller's line.
bool LocalConsoleOnStandardIo();

// True once a hang-up signal (SIGHUP, SIGTERM, SIGINT) has taken the lines away:
// the BBS or the system ended the call, also where the door watches no line (a
// local logon).
bool LineTakenBySignal();

// The node that the sysop's stamped lines on standard error name, once the door
// knows it (the drop file's, the command line's); before, argument 1.
void SetNodeForLines(int node);

// Where the sysop's stamped lines go instead of standard error when standard
// error is the caller's line (a BBS that runs the door on a pseudo-terminal or a
// socket with standard error joined to it): a DOS or host path, appended to; ""
// drops them there.
void SetSysopLinesFile(const std::string& path);

// Runs `program` on the installed machine `machine` with the command line `args`
// (args[0] the program name) and returns its exit code: the value it returns or
// the code it passed to Halt(). Afterwards the machine is shut down (wires closed,
// terminal restored) and uninstalled.
int RunProgram(Machine* machine, const std::vector<std::string>& args, int (*program)());

// How a program's own ends read in the line that tells how its run ended.
struct ProgramEnds {
  // The program returned without a word for the sysop: its work is done.
  const char* done = "report sent";
  // What the run went without that the program does not tell the sysop itself
  // (a missing drop file), or "" (called after the run; null: nothing).
  std::string (*went_without)() = nullptr;
};

// The whole life of a door on this system: boot from the settings, run, shut
// down. Bad settings give a message on standard error and exit code 1. Under the
// `none` console the last line on standard error tells how the run ended: the
// program's work done (`ends.done`), the reason of a call's end ("Lost carrier",
// with the signal that took the line: "Lost carrier (SIGTERM)"), a fatal error's
// number and meaning, a setting that could not work.
int RunDosProgram(int argc, char** argv, int (*program)(), const ProgramEnds& ends = {});

}  // namespace pc
