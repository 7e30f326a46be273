// The text helpers of the report's layout.
#pragma once

#include <cstdint>
#include <string>

// Blanks appended up to `width`; a longer text keeps its first `width` characters.
std::string PadRight(const std::string& text, size_t width);
// Blanks put in front up to `width`; a longer text keeps its last `width` characters.
std::string PadLeft(const std::string& text, size_t width);
// The decimal value with a "." between groups of three digits counted from the
// right, a minus sign in front: 1234567 -> "1.234.567", -1234 -> "-1.234".
std::string GroupedNumber(int32_t value);
// Ranks 1 to 9 as "o" and the digit, 10 and up as their digits.
std::string RankText(int rank);
