// The sysop's local screen: an ANSI interpreter that shows what the caller is sent
// in colour inside the text window, a writer for sysop-only texts with BBS colour
// codes, the clear-screen operation and a few video BIOS services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellomar {

// Puts the ANSI interpreter in its initial state: no pending sequence, nothing
// saved, grey on black, no bold, blink or reverse.
void ResetAnsiState();
// Feeds one character through the ANSI interpreter.
void AnsiPutChar(uint8_t c);
// AnsiPutChar for every character of the text.
void AnsiWrite(const char* text, size_t length);
// AnsiWrite of the whole text.
void LocalWrite(const std::string& text);
// LocalWrite, then carriage return and line feed written directly.
void LocalWriteLine(const std::string& text);
// Draws a character with the interpreter's colours.
void DrawChar(uint8_t c);
// Erases the character left of the cursor in the current attribute and puts the
// cursor on it, across the row end: at column 1 that character is the last one of
// the row above (a line echoed past column 80 is taken back whole).
void EraseLeftOfCursor();
// The screen's raw write of a text, without ANSI interpretation.
void LocalRawWrite(const std::string& text);
// A line for the sysop alone (a notice, an error report, a closing line): the raw
// write of the text and a line end, and the same text to standard error when the
// local screen is not shown.
void WriteSysopLine(const std::string& line);
// A notice for the sysop in the middle of a call (the caller's output goes on
// around it): on a row of its own, after which the local screen goes on where it
// was, as the caller's does (pc::CrtWriteAside); to standard error too when the
// local screen is not shown.
void WriteSysopNotice(const std::string& line);
// Local-only writer with "@X" colour codes and "@CLS@".
void LocalPrintCodes(const std::string& text);
// Clears the local screen and restores the text window and status line.
void ClearLocalScreen();
// Re-selects the configured text mode.
void ResetTextMode();
// Writes the text at the cursor, every character with the given attribute.
void WriteAttrText(uint8_t attr, const std::string& text);
void ShowCursor();
void HideCursor();
// true: attribute bit 7 is background intensity; false: it blinks.
void SetBlinkMode(bool bright_backgrounds);
void SetBorderColour(uint8_t colour);

}  // namespace vellomar
