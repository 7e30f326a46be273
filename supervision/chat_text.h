// What the sysop and the caller type in a chat, shown again on both screens: the
// typist's colour prefix from the string table acts as a colour code, and the
// typed text goes out exactly as it was typed, so that nothing a caller types can
// act through the code expander (hang up, clear the screen, pause, move the
// cursor, read the BBS's files).
#pragma once

#include <string>
#include "vellomar/door.h"

namespace vellomar {

// Prints `prefix` (its codes act) followed by `typed` (shown as typed: no code in
// it acts, colour codes included; a control character shows as a blank). No line
// end. Like Print, the whole is cut to 255 characters.
void PrintTyped(const std::string& prefix, const std::string& typed);

// The colour prefix of each typist: word 1 of string-table entry 10 (the sysop)
// or 11 (the caller), normally a colour code. An entry of blanks gives none (its
// one blank would stand before every character typed).
std::string SysopChatPrefix();
std::string CallerChatPrefix();

}  // namespace vellomar
