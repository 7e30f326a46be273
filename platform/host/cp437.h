// Code page 437, the PC's character set: the glyph of every byte as Unicode, and
// conversions between CP437 byte strings and UTF-8 for terminals and tools.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode code point of the glyph that the PC shows for byte `c` (control
// codes as their screen glyphs: 1 is a smiling face, 254 a small square).
char32_t Cp437Glyph(uint8_t c);

// Each byte as its glyph, encoded in UTF-8.
std::string Cp437ToUtf8(const std::string& cp437);
// Appends the UTF-8 encoding of a code point.
void AppendUtf8(char32_t cp, std::string* out);

// UTF-8 text to CP437 bytes: each code point that has a glyph in the table becomes
// its byte; returns false (and stops) at a code point without one or at bad UTF-8.
bool Utf8ToCp437(const std::string& utf8, std::string* cp437);

}  // namespace pc
