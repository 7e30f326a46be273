// Host text into the PC's code page (code_page.h), through the glyph table of
// the code page (terminal/cp437.h).
#include "platform/code_page.h"

#include <cstdint>

#include "platform/host/cp437.h"

namespace pc {
namespace {

// The byte whose glyph is `cp`, or '?'.
char ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (int c = 0x80; c < 256; ++c)
    if (Cp437Glyph(static_cast<uint8_t>(c)) == cp) return static_cast<char>(c);
  return '?';
}

}  // namespace

std::string HostTextToCp437(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool good = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!good) {  // one byte that is not UTF-8: one "?", and on with the next
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(ByteOf(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace pc
