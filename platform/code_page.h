// The PC's code page for text that comes from the host: the files another BBS
// writes for a door may carry their users' names in UTF-8, while everything the
// door holds and shows is code page 437.
#pragma once

#include <string>

namespace pc {

// `utf8` as code page 437 bytes: each character as the byte whose glyph it is
// (ASCII as itself), a character without a glyph in the code page, and a byte
// that is not UTF-8, as "?".
std::string HostTextToCp437(const std::string& utf8);

}  // namespace pc
