// Typed text goes through the output pipeline marked as literal. A marked text
// still lets a colour code act when its "@" and "X" are both marked, so the text
// is printed in pieces cut between an "@" and an "X" that follows it: neither
// piece then holds a colour code, and the bytes sent are those typed.
#include "supervision/chat_text.h"

#include <cstddef>

#include "output/code_expander.h"
#include "output/output_pipeline.h"
#include "output/text_utils.h"
#include "door/string_table.h"

namespace vellomar {

namespace {

constexpr size_t kMaxText = 255;
constexpr int16_t kSysopColourEntry = 10, kCallerColourEntry = 11;

bool ColourLetter(char c) { return c == 'X' || c == 'x'; }

std::string ColourPrefix(int16_t entry) {
  const std::string word = WordAt(GetString(entry), 1);
  return word == " " ? "" : word;
}

}  // namespace

std::string SysopChatPrefix() { return ColourPrefix(kSysopColourEntry); }
std::string CallerChatPrefix() { return ColourPrefix(kCallerColourEntry); }

void PrintTyped(const std::string& prefix, const std::string& typed) {
  std::string text = prefix.substr(0, kMaxText);
  LiteralMask literal(text.size(), false);
  size_t room = kMaxText - text.size();
  for (size_t i = 0; i < typed.size() && room > 0; ++i, --room) {
    const char c = typed[i];
    if (ColourLetter(c) && !text.empty() && text.back() == '@') {
      Print(text, literal);
      text.clear();
      literal.clear();
    }
    text += c;
    literal.push_back(true);
  }
  Print(text, literal);
}

}  // namespace vellomar
