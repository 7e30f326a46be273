// The text helpers of the report's layout.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// Blanks appended up to `width`; a longer text keeps its first `width` characters.
std::string PadRight(const std::string& text, size_t width);
// PadRight by the characters a text shows rather than those it stores, for a text
// in which colour codes act ("@X" and two characters, which show nothing): cut
// after its `width`-th shown character, blanks appended until it shows `width`.
// A colour code cut short at the end takes the blanks after it as its digits, as
// the code expander reads it, so those blanks are not counted.
std::string PadRightShown(const std::string& text, size_t width);
// Blanks put in front up to `width`; a longer text keeps its last `width` characters.
std::string PadLeft(const std::string& text, size_t width);
// The decimal value with a "." between groups of three digits counted from the
// right, a minus sign in front: 1234567 -> "1.234.567", -1234 -> "-1.234".
std::string GroupedNumber(int32_t value);
// Ranks 1 to 9 as "o" and the digit, 10 and up as their digits.
std::string RankText(int rank);

}  // namespace vellomar
