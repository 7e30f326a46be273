// The emulated PC's own lines for the sysop: a port without a wire, a caller
// waited for, a setting that cannot work. The chips and the wires tell them; the
// boot (platform/boot.cc) reads what was told to say how a run ended, and keeps
// the PC's lines apart from the door's own notices.
#pragma once

#include <string>

namespace pc {

// A line of the emulated PC's own for the sysop: written on the local screen at
// the start of a line, and through the notice path (SysopNotice) to standard error
// under the `none` console. REQUIRES: a machine is installed.
void PlatformNotice(const std::string& cp437_line);
// PlatformNotice for a line told in the middle of the door's output: on a row of
// its own, after which the local screen goes on where it was (CrtWriteAside).
void PlatformNoticeAside(const std::string& cp437_line);
// The notice path alone (SysopNotice), marked as the PC's own line: for a line
// the caller already wrote on the screen its own way.
void PlatformSysopNotice(const std::string& cp437_line);

// A setting that cannot work, found while the program runs (a remote node's port
// without a wire, a UART programmed where none answers): the line is told as a
// PlatformNotice and the program ends there with exit code 1, its port, terminal
// and files released as at any other end. Found while the machine shuts down, the
// line is told and a program that ended with 0 ends with 1 (EndProgramRun).
// `aside`: found in the middle of the door's output, the line is written as
// PlatformNoticeAside writes it.
// REQUIRES: a machine is installed.
void SettingCannotWork(const std::string& cp437_line, bool aside = false);

// True while a notice being told is the PC's own line, not the door's.
bool TellingPlatformLine();
// The line of the setting that could not work in the last run, or "".
const std::string& SettingEnding();

// The program's run, as the boot runs it: from StartProgramRun on a setting that
// cannot work ends the program at once; EndProgramRun (once the program is back)
// tells whether one was found during the run or while the machine shut down
// after it.
void StartProgramRun();
void ProgramReturned();
bool EndProgramRun();

}  // namespace pc
