// The small interactive pieces on top of the output pipeline: the pause prompts,
// erasing backwards, the cursor sequences used by prompts and GOTOXY, and the
// caller's line input with echo.
#pragma once

#include <cstdint>
#include <string>
#include "vellomar/door.h"

namespace vellomar {

// Shows the pause prompt, waits for one key and erases the prompt.
void PausePrompt();
// A fresh program (ResetFramework): no prompt is showing its text.
void ResetPromptMark();
// The page pause of PrintLine, with its non-stop (NS) and stop (N) answers.
void MorePrompt();
// Cursor back n columns, n blanks, cursor back n columns: for an ANSI caller with
// CursorBack; for a plain-text caller with n backspaces, n blanks, n backspaces
// (sent raw), so that no cursor sequence reaches a terminal that would show it.
void EraseBack(uint8_t n);
// Prints ESC "[" n "D".
void CursorBack(int n);
// Prints ESC "[" row ";" column "H".
void CursorTo(int column, int row);
// Reads keys with echo until Enter; at most `max_length` characters are kept.
std::string ReadLine(int max_length);

}  // namespace vellomar
