#include "output/colour_codes.h"

#include <string>

namespace vellomar {

namespace {

struct ColourRow {
  const char* foreground;
  const char* background;
};

// PC attribute order 0 to F: the eight colours, then the bright / blinking eight.
constexpr ColourRow kColours[16] = {
    {"[0;30", ";40"},   {"[0;34", ";44"},   {"[0;32", ";42"},   {"[0;36", ";46"},
    {"[0;31", ";41"},   {"[0;35", ";45"},   {"[0;33", ";43"},   {"[0;37", ";47"},
    {"[1;30", ";40;5"}, {"[1;34", ";44;5"}, {"[1;32", ";42;5"}, {"[1;36", ";46;5"},
    {"[1;31", ";41;5"}, {"[1;35", ";45;5"}, {"[1;33", ";43;5"}, {"[1;37", ";47;5"},
};
constexpr ColourRow kOther = {"[1;30", ";47"};

// The row of a digit 0-9 / A-F (a-f too when `any_case`), or -1.
int RowOf(char digit, bool any_case) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (any_case && digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Every sequence made once: 16 rows and the other row, for both digits.
struct SequenceTable {
  std::string text[17][17];  // [background row][foreground row]
  SequenceTable() {
    for (int bg = 0; bg < 17; ++bg) {
      for (int fg = 0; fg < 17; ++fg) {
        const ColourRow& f = fg < 16 ? kColours[fg] : kOther;
        const ColourRow& b = bg < 16 ? kColours[bg] : kOther;
        text[bg][fg] = std::string("\x1B") + f.foreground + b.background + "m";
      }
    }
  }
};

}  // namespace

std::string_view ColourSequence(char background, char foreground) {
  static const SequenceTable table;
  const int fg = RowOf(foreground, false);
  const int bg = RowOf(background, true);
  return table.text[bg < 0 ? 16 : bg][fg < 0 ? 16 : fg];
}

}  // namespace vellomar
