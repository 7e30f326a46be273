// The writer for texts meant for the sysop alone (status line, file viewer): BBS
// colour codes "@Xbf" and "@CLS@" straight onto the local screen, without the ANSI
// interpreter and without touching its colours.
#include "console/local_console.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

// Texts are at most 255 characters; position 255 is never reached.
constexpr size_t kLastPosition = 254;
// Colours for a bad digit in a colour code.
constexpr int kDefaultBackground = 7;
constexpr int kDefaultForeground = 3;

// Digits 0-9 and A-F; small letters are not colour digits here.
int HexDigit(const std::string& text, size_t at, int fallback) {
  if (at >= text.size()) return fallback;
  char c = text[at];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return fallback;
}

// The characters from `at` spell `word` exactly: the door's own texts write these
// codes in capitals.
bool HasWordAt(const std::string& text, size_t at, const char* word) {
  for (size_t i = 0; word[i] != '\0'; ++i) {
    if (at + i >= text.size() || text[at + i] != word[i]) return false;
  }
  return true;
}

}  // namespace

// Characters before the first colour code are grey on black.
void LocalPrintCodes(const std::string& text) {
  int foreground = 7;
  int background = 0;
  const size_t last = text.size() < kLastPosition ? text.size() : kLastPosition;
  size_t i = 0;  // 0-based: position i + 1
  while (i < last) {
    if (text[i] != '@') {
      // The characters up to the next code, in one go.
      size_t stop = i + 1;
      while (stop < last && text[stop] != '@') ++stop;
      pc::TextColor(foreground);
      pc::TextBackground(background);
      pc::CrtWrite(text.data() + i, stop - i);
      i = stop;
    } else if (HasWordAt(text, i + 1, "CLS@")) {
      ClearLocalScreen();
      i += 5;
    } else if (HasWordAt(text, i + 1, "X")) {
      background = HexDigit(text, i + 2, kDefaultBackground);
      foreground = HexDigit(text, i + 3, kDefaultForeground);
      i += 4;
    } else {
      ++i;
    }
  }
}

}  // namespace vellomar
