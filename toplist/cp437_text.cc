/*
 * Turns UTF-8 into code page 437, one output byte for each character or bad byte. SequenceLength
 * finds where a character ends, and both public functions walk the text with it.
 */
#include "toplist/cp437_text.h"

#include "platform/host/cp437.h"

namespace vellomar {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one
// (a stray continuation byte, a short or overlong sequence, a surrogate).
size_t SequenceLength(const std::string& s, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(at);
  size_t n = 0;
  char32_t cp = 0;
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms. The lead byte's low bits
  // start the code point: C3 A9 gives 3, then 3 * 64 + 29h = E9h.
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(at + i) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

std::string Utf8ForReport(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size() && out.size() < kBaseTextLength;) {
    const size_t n = SequenceLength(utf8, i);
    if (n == 0) {
      out += '?';
      // Only one byte is skipped, so a valid character right after a bad byte is still found.
      ++i;
      continue;
    }
    std::string byte;
    // Exactly one byte is added either way, which lets out.size() count characters for the cut.
    out += pc::Utf8ToCp437(utf8.substr(i, n), &byte) && byte.size() == 1 ? byte : std::string("?");
    i += n;
  }
  return out;
}

std::string SynchronetTextForReport(const std::string& text) {
  bool multi = false;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(text, i);
    // One bad sequence anywhere makes the whole text code page 437: a lone 82h is a stray
    // continuation byte, so it is kept as it stands.
    if (n == 0) return text.substr(0, kBaseTextLength);
    multi = multi || n > 1;
    i += n;
  }
  return multi ? Utf8ForReport(text) : text.substr(0, kBaseTextLength);
}

}  // namespace vellomar
