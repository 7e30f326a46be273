// The scanner of the code expander: walks the text item by item (plain character,
// clear screen, colour code, MCI code, alignment) and fills the three output pieces.
#include "output/code_expander.h"

#include <algorithm>

#include "door/door_session.h"
#include "output/colour_codes.h"
#include "output/mci_codes.h"
#include "output/prompts.h"
#include "output/text_utils.h"

namespace {

constexpr size_t kMaxText = 255;
constexpr char kCtrlA = 1;

class Expansion {
 public:
  Expansion(const std::string& text, ExpandPass pass, const LiteralMask& literal)
      : text_(text.substr(0, kMaxText)), pass_(pass), literal_(literal) {}

  OutputPieces Run();

 private:
  bool Marked(size_t at) const { return at < literal_.size() && literal_[at]; }
  // The end of the characters a code starting at `at` may read: the first
  // character that another user wrote, or the end of the text.
  size_t CodeEnd(size_t at) const {
    size_t end = at;
    while (end < text_.size() && !Marked(end)) ++end;
    return end;
  }
  bool Ansi() const { return UpperCase(Drop().Graphics()) == "ANS"; }
  char At(size_t at) const { return at < text_.size() ? text_[at] : '\0'; }

  void Append(const std::string& item, bool colour = false);
  void Plain(char c);
  void MarkedCharacter();
  void ColourCode();
  void Code();
  void Alignment(size_t end);
  // The end of an MCI or alignment code: the closing "@" (or any character after a
  // code of remembered width 0) is passed over, then the expansion is appended.
  void Terminate(const std::string& expansion, size_t end, bool keep_colon);

  const std::string text_;
  const ExpandPass pass_;
  const LiteralMask& literal_;
  OutputPieces out_;
  int current_ = 0;
  size_t pos_ = 0;
  uint8_t width_ = 1;
  std::string last_;
  bool after_code_ = false;
};

OutputPieces Expansion::Run() {
  while (pos_ < text_.size()) {
    if (Marked(pos_)) {
      MarkedCharacter();
      continue;
    }
    const size_t end = CodeEnd(pos_);
    const char c = text_[pos_];
    const char next = pos_ + 1 < end ? static_cast<char>(UpperCase(std::string(1, text_[pos_ + 1]))[0]) : '\0';
    if (c != '@' && !(c == ':' && (next == 'A' || next == 'B'))) {
      Plain(c);
      ++pos_;
    } else if (c == '@' && pos_ + 4 < end && UpperCase(text_.substr(pos_ + 1, 4)) == "CLS@") {
      Append(Ansi() ? "\x1B[2J" : "\x0C");
      Door().LineCounter = 1;
      pos_ += 5;
    } else if (c == '@' && (At(pos_ + 1) == 'X' || At(pos_ + 1) == 'x')) {
      ColourCode();
    } else {
      Code();
    }
  }
  return out_;
}

void Expansion::Append(const std::string& item, bool colour) {
  const size_t limit = colour ? 253 : 254;
  while (current_ < 2 && out_.piece[current_].size() + item.size() > limit) ++current_;
  std::string& piece = out_.piece[current_];
  piece += item;
  if (piece.size() > kMaxText) piece.resize(kMaxText);
}

void Expansion::Plain(char c) {
  after_code_ = false;
  if (c == kCtrlA) {
    PausePrompt();
    return;
  }
  width_ = 0;
  Append(std::string(1, c));
}

// What another user wrote shows as written: only its colour codes act; any other
// "@", a ":" and control characters are plain (a control character as a blank).
void Expansion::MarkedCharacter() {
  const char c = text_[pos_];
  if (c == '@' && Marked(pos_ + 1) && (text_[pos_ + 1] == 'X' || text_[pos_ + 1] == 'x')) {
    ColourCode();
    return;
  }
  Plain(static_cast<unsigned char>(c) < 32 ? ' ' : c);
  ++pos_;
}

void Expansion::ColourCode() {
  if (Ansi()) Append(ColourSequence(At(pos_ + 2), At(pos_ + 3)), true);
  pos_ += 4;
}

void Expansion::Code() {
  const size_t end = CodeEnd(pos_);
  const char c = text_[pos_++];
  if (c == ':') {
    Alignment(end);
    return;
  }
  after_code_ = true;
  MciCode code;
  size_t name_length = 0;
  if (!MatchMciName(text_, pos_, end, pass_, &code, &name_length)) {
    Append("@");
    return;
  }
  MciExpansion e = ExpandMci(code, text_, pos_ - 1, pos_ + name_length, end, pass_);
  pos_ = e.next;
  if (e.width >= 0) width_ = static_cast<uint8_t>(e.width);
  Terminate(e.text, end, e.keep_colon);
}

void Expansion::Alignment(size_t end) {
  const char letter = text_[pos_];
  if (!after_code_) {
    width_ = 0;
    Append(":");
    return;
  }
  after_code_ = false;
  size_t at = pos_ + 1;
  std::string width_text;
  while (at < end && text_[at] != '@' && width_text.size() < 5) width_text += text_[at++];
  const bool closed = at < end && text_[at] == '@';
  const bool right = letter == 'B' || letter == 'b';
  const std::string as_text = (right ? std::string(":B") : std::string(":") + letter) + width_text;
  if (!closed) {
    pos_ = at;
    Append(as_text);
    return;
  }
  size_t digits = 0;
  while (digits < width_text.size() && width_text[digits] == ' ') ++digits;
  bool number = digits < width_text.size();
  int n = 0;
  for (; digits < width_text.size(); ++digits) {
    char d = width_text[digits];
    if (d < '0' || d > '9') number = false;
    else n = n * 10 + (d - '0');
  }
  if (!number) {
    // Shown as written; scanning goes on with the width text.
    pos_ = pos_ + 1;
    Append(right ? std::string(":B") : std::string(":") + letter);
    return;
  }
  if (n > static_cast<int>(kMaxText)) n = kMaxText;
  const size_t field = static_cast<size_t>(n);
  std::string& piece = out_.piece[current_];
  std::string expansion;
  if (right) {
    piece.resize(piece.size() - std::min<size_t>(width_, piece.size()));
    size_t blanks = field > width_ ? field - width_ : 0;
    expansion = std::string(blanks, ' ') + last_.substr(0, field);
  } else {
    if (last_.size() > field) piece.resize(piece.size() - std::min(last_.size() - field, piece.size()));
    expansion = std::string(field > width_ ? field - width_ : 0, ' ');
  }
  width_ = 0;
  pos_ = at;  // the closing "@", passed over next
  Terminate(expansion, end, false);
}

void Expansion::Terminate(const std::string& expansion, size_t end, bool keep_colon) {
  last_ = expansion.substr(0, kMaxText);
  if (pos_ < end) {
    if (text_[pos_] == '@') ++pos_;
    else if (width_ == 0 && !(keep_colon && text_[pos_] == ':')) ++pos_;
  }
  Append(expansion);
}

}  // namespace

OutputPieces ExpandCodes(const std::string& text, ExpandPass pass, const LiteralMask& literal) {
  return Expansion(text, pass, literal).Run();
}
