/*
 * Lays out text and numbers for fixed columns. The padding helpers return exactly `width`
 * characters, stored or shown, so the numbers are formatted first and then padded to their column.
 */
#include "toplist/report_text.h"

namespace vellomar {

std::string PadRight(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return text + std::string(width - text.size(), ' ');
}

std::string PadRightShown(const std::string& text, size_t width) {
  constexpr size_t kCodeLength = 4;  // "@", "X", background, foreground
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < text.size() && shown < width;) {
    if (text[i] == '@' && i + 1 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x')) {
      // A code is copied whole without adding to `shown`: "@X0Fab" at width 5 gives the code, "ab"
      // and three blanks, 9 characters stored.
      const std::string code = text.substr(i, kCodeLength);
      out += code + std::string(kCodeLength - code.size(), ' ');
      i += code.size();
      continue;
    }
    out += text[i++];
    ++shown;
  }
  return out + std::string(width - shown, ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(text.size() - width);
  return std::string(width - text.size(), ' ') + text;
}

std::string GroupedNumber(int32_t value) {
  // In 64 bits, so that the smallest int32 has a magnitude too.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A point goes in where the digits still to come are a multiple of three: for 1234567 before i
    // = 1 (6 left) and i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string RankText(int rank) {
  std::string digits = std::to_string(rank);
  return rank >= 0 && rank <= 9 ? "o" + digits : digits;
}

}  // namespace vellomar
