// The ends of a door run: the quiet close after the report, the shutdown that ends
// a call with an exit code, and the activity log.
#pragma once

#include <cstdint>
#include <string>
#include "vellomar/door.h"

namespace vellomar {

// The 73-character banner that heads the shutdown's closing lines.
extern const char* const kBannerLine73;

// Closes the capture file, releases the door's memory and closes the port without
// dropping the line. The caller then ends with exit code 0.
void CloseDoor();
// Ends the call: node file (idle), on a remote node the modem's hang-up text and
// the hang-up when `hangup` is set, the local screen reset to 80x25 colour with the
// closing lines (also to the sysop's notices), port flushed and closed, capture
// file closed, memory released, break vectors back, the reason line when `reason`
// is not empty, exit `code`. No failure inside it stops it half-way.
[[noreturn]] void ShutDown(uint8_t code, const std::string& reason, bool hangup);
// True once ShutDown has begun: the ends that come with the clock do not start
// another one inside its waits.
bool ShutDownBegun();
// Appends "HH:MM:SS  text" to LOG<DropNode>.TXT in LogDir; nothing on a local
// logon (LocalOnly). A failure loses the entry and is told to the sysop once
// (door/write_troubles.h); the door goes on.
void WriteLog(const std::string& text);
// Puts back the keyboard-break and Ctrl-C vectors saved at start-up (nothing when
// start-up has not saved them).
void RestoreBreakVectors();

}  // namespace vellomar
