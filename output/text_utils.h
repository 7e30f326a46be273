// Text helpers shared by the whole door framework. Texts are code page 437 byte
// strings of at most 255 characters; every operation returns a new text.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// Letters a-z become A-Z; every other character (CP437 letters above 127 too) stays.
std::string UpperCase(const std::string& text);
// Cut to `width` when longer; when `pad`, blanks appended up to `width`.
std::string PadCut(const std::string& text, int width, bool pad);
// The n-th blank-separated word (n of 0 or 1: the first).
std::string WordAt(const std::string& text, int n);
// Decimal or "$"-hexadecimal with optional sign and leading blanks; 0 when not a
// valid number. Formed in 32 bits; the low 16 bits are returned.
int16_t ToInt(const std::string& text);
// Decimal text right-aligned in `width` with leading blanks, never cut.
std::string IntToText(int16_t value, int width);
std::string LongToText(int32_t value, int width);
// Decimal text; a single digit gets a leading "0".
std::string TwoDigits(uint16_t value);
// Rounded to a whole number, no decimal point, right-aligned in `width`.
std::string RealToText(double value, int width);
// Seconds, in whole minutes, going forward from clock time `from` to `to`
// (HH:MM:SS). 2147483647 when `to` is not 8 characters long or the walk cannot
// meet it (an invalid clock time on either side).
int32_t ElapsedSeconds(const std::string& from, const std::string& to);
// The current clock time as HH:MM:SS / HH:MM, the date as MM-DD-YY.
std::string TimeText();
std::string ShortTimeText();
std::string DateText();

}  // namespace vellomar
