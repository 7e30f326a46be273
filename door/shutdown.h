// The ends of a door run: the quiet close after the report, the shutdown that ends
// a call with an exit code, and the activity log.
#pragma once

#include <cstdint>
#include <string>

// Closes the capture file, releases the door's memory and closes the port without
// dropping the line. The caller then ends with exit code 0.
void CloseDoor();
// Ends the call: node file, hang-up when asked, the closing lines, exit `code`.
[[noreturn]] void ShutDown(uint8_t code, const std::string& reason, bool hangup);
// Appends one entry to the activity log (remote calls only); failures are ignored.
void WriteLog(const std::string& text);
// Puts back the keyboard-break and Ctrl-C vectors saved at start-up.
void RestoreBreakVectors();
