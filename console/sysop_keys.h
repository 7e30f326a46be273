// The actions behind the sysop's function keys, shared by the two key readers
// (GetKey and the line chat's ChatGetKey), and the scan codes that select them.
#pragma once

#include <cstdint>

namespace vellomar {

namespace scan {
constexpr uint8_t kAltQ = 16, kAltI = 23, kAltA = 30, kAltS = 31, kAltF = 33, kAltG = 34, kAltH = 35, kAltX = 45,
                  kAltC = 46, kAltV = 47, kAltM = 50;
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF7 = 65, kF10 = 68;
constexpr uint8_t kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kDown = 80, kPgDn = 81;
constexpr uint8_t kShiftF1 = 84, kShiftF10 = 93, kCtrlF1 = 94, kCtrlF10 = 103;
constexpr uint8_t kAlt1 = 120, kAlt0 = 129;
}  // namespace scan

// F10: the status line off (its rows blanked, the window grown over them) or on
// (drawn, the window below it); the cursor keeps its place on the screen.
void ToggleStatusLine();
// Alt-A: the caller's graphics between "ANS" and "ASC".
void ToggleGraphics();
// Alt-I: the next of the information pages 17 to 22, then page 1.
void NextInformationPage();
// Alt-Q: capture on (KOLCAP.<node> in LogDir, appended to) or off. A file that
// cannot be opened leaves capture off, with a notice on the local screen.
void ToggleCapture();
// PgUp: five more minutes, never beyond 2147483647 seconds; then the time check.
void AddFiveMinutes();
// PgDn: five minutes less (the time check may end the call).
void TakeFiveMinutes();
// Shift-F1..F10, Ctrl-F1..F10: prints sysop macro 1 to 20 to the caller.
void PrintSysopMacro(uint8_t scan_code);
// Alt-1..Alt-0: status page 1 to 10.
void ChooseStatusPage(uint8_t scan_code);
// Alt-H, Alt-X: the call ends.
[[noreturn]] void SysopHangUp();
[[noreturn]] void SysopExit();
// While a send waits for the line (comm/held_send.h): Alt-H and Alt-X end the call
// as they do at a prompt, wherever they stand in the keyboard buffer; every other
// key stays there for the next read.
void ServeEndKeysWhileSending();

}  // namespace vellomar
