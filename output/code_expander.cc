// The scanner of the code expander: walks the text item by item (plain character,
// clear screen, colour code, MCI code, alignment) and fills the three output pieces.
#include "output/code_expander.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "door/door_session.h"
#include "output/colour_codes.h"
#include "output/mci_codes.h"
#include "output/prompts.h"

namespace vellomar {

namespace {

constexpr size_t kMaxText = 255;
constexpr char kCtrlA = 1;

// Letters a-z as A-Z, every other character as it stands.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters of `text` from `at` spell `word` (letter case ignored).
bool SpellsAt(const std::string& text, size_t at, const char* word) {
  for (size_t i = 0; word[i] != '\0'; ++i) {
    if (at + i >= text.size() || Upper(text[at + i]) != word[i]) return false;
  }
  return true;
}

// A word of eight characters: one of them may start a code or a pause ("@", ":"
// or ^A); false means every one of them is only shown.
bool MayStartCode(const char* eight) {
  uint64_t x;
  std::memcpy(&x, eight, sizeof x);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t at = x ^ (kOnes * '@'), colon = x ^ (kOnes * ':'), ctrl_a = x ^ (kOnes * kCtrlA);
  return (((at - kOnes) & ~at) | ((colon - kOnes) & ~colon) | ((ctrl_a - kOnes) & ~ctrl_a)) & kHighs;
}

class Expansion {
 public:
  Expansion(const std::string& text, ExpandPass pass, const LiteralMask& literal)
      : text_(text.size() > kMaxText ? (cut_ = text.substr(0, kMaxText)) : text), pass_(pass), literal_(literal) {
    out_.piece[0].reserve(kMaxText);
  }

  OutputPieces Run();

 private:
  bool Marked(size_t at) const { return at < literal_.size() && literal_[at]; }
  // The end of the characters a code starting at `at` may read: the first
  // character that another user wrote, or the end of the text. The last answer is
  // kept: every position between its start and its end has the same end.
  size_t CodeEnd(size_t at) {
    if (at >= end_from_ && at <= end_) return end_;
    size_t end = at;
    const size_t marks = std::min(literal_.size(), text_.size());
    while (end < marks && !literal_[end]) ++end;
    if (end >= marks) end = text_.size();
    end_from_ = at;
    end_ = end;
    return end;
  }
  bool Ansi() const {
    const std::string graphics = Drop().Graphics();
    return graphics.size() == 3 && SpellsAt(graphics, 0, "ANS");
  }
  char At(size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
  // Not a code, not a pause: a character that is only shown.
  bool Ordinary(size_t at, size_t end) const {
    const char c = text_[at];
    if (c == '@' || c == kCtrlA) return false;
    if (c != ':' || at + 1 >= end) return true;
    const char next = Upper(text_[at + 1]);
    return next != 'A' && next != 'B';
  }

  void Append(const std::string& item, bool colour = false) { Append(item.data(), item.size(), colour); }
  void Append(const char* item, size_t length, bool colour = false);
  void PlainRun(size_t end);
  void Plain(char c);
  void MarkedCharacter();
  void ColourCode();
  void Code();
  void Alignment(size_t end);
  // The end of an MCI or alignment code: the closing "@" (or any character after a
  // code of remembered width 0) is passed over, then the expansion is appended.
  void Terminate(const std::string& expansion, size_t end, bool keep_colon);

  std::string cut_;           // the text's first 255 characters, when it is longer
  const std::string& text_;  // the text as expanded
  const ExpandPass pass_;
  const LiteralMask& literal_;
  OutputPieces out_;
  int current_ = 0;
  size_t pos_ = 0;
  uint8_t width_ = 1;
  std::string last_;
  bool after_code_ = false;
  size_t end_from_ = 1;  // CodeEnd's last answer: positions end_from_..end_ end at end_
  size_t end_ = 0;
};

OutputPieces Expansion::Run() {
  while (pos_ < text_.size()) {
    if (Marked(pos_)) {
      MarkedCharacter();
      continue;
    }
    const size_t end = CodeEnd(pos_);
    const char c = text_[pos_];
    if (Ordinary(pos_, end)) {
      PlainRun(end);
    } else if (c == kCtrlA) {
      Plain(c);
      ++pos_;
    } else if (c == '@' && pos_ + 4 < end && SpellsAt(text_, pos_ + 1, "CLS@")) {
      // An ANSI caller gets the cursor home after the clear: ANSI.SYS and the
      // BBS terminals of old homed on ESC [2J by themselves, a modern terminal
      // leaves the cursor where it was and would draw the screen from there.
      Append(Ansi() ? "\x1B[2J\x1B[H" : "\x0C");
      Door().LineCounter = 1;
      pos_ += 5;
    } else if (c == '@' && (At(pos_ + 1) == 'X' || At(pos_ + 1) == 'x')) {
      ColourCode();
    } else {
      Code();
    }
  }
  return std::move(out_);
}

// An item goes whole into the first piece (from the current one on) it fits in
// below the limit; the last piece takes what is left, cut at 255 characters.
void Expansion::Append(const char* item, size_t length, bool colour) {
  const size_t limit = colour ? 253 : 254;
  while (current_ < 2 && out_.piece[current_].size() + length > limit) ++current_;
  std::string& piece = out_.piece[current_];
  if (current_ > 0 && piece.capacity() < kMaxText) piece.reserve(kMaxText);
  piece.append(item, std::min(length, kMaxText - std::min(piece.size(), kMaxText)));
}

// The ordinary characters from pos_ on, before `end`, as one run: each of them
// would go alone into the current piece, or the next one once it is full.
void Expansion::PlainRun(size_t end) {
  size_t stop = pos_ + 1;
  while (stop < end) {
    if (stop + 8 <= end && !MayStartCode(text_.data() + stop)) {
      stop += 8;
    } else if (Ordinary(stop, end)) {
      ++stop;
    } else {
      break;
    }
  }
  after_code_ = false;
  width_ = 0;
  while (pos_ < stop) {
    const size_t limit = current_ < 2 ? 254 : kMaxText;
    const size_t size = out_.piece[current_].size();
    if (size >= limit) {
      if (current_ == 2) break;  // the last piece is full: the rest is cut off
      ++current_;
      continue;
    }
    const size_t take = std::min(limit - size, stop - pos_);
    Append(text_.data() + pos_, take);
    pos_ += take;
  }
  pos_ = stop;
}

void Expansion::Plain(char c) {
  after_code_ = false;
  if (c == kCtrlA) {
    PausePrompt();
    return;
  }
  width_ = 0;
  Append(&c, 1);
}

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
  if (Ansi()) {
    const std::string_view sequence = ColourSequence(At(pos_ + 2), At(pos_ + 3));
    Append(sequence.data(), sequence.size(), true);
  }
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

}  // namespace vellomar
