// The ANSI sequence for a BBS colour code "@X<background><foreground>".
#pragma once

#include <string_view>

namespace vellomar {

// ESC, the foreground part, the background part and "m". The background digit is
// read in either letter case, the foreground digit only in upper case; any other
// character (a NUL for a digit missing at the end of a text) gives the table's
// last row: "[1;30" and ";47". The text stays valid for the whole run.
std::string_view ColourSequence(char background, char foreground);

}  // namespace vellomar
