// Keys typed at the sysop's terminal, turned into PC keyboard BIOS codes (scan code
// in the high byte, character in the low byte; an extended key has character 0).
//
// The terminal's input arrives here already split up by the sequence matcher
// (platform/terminal/tty_key_input.h): each code is one input byte (0-255) or a
// KEY_* code for an escape sequence that the terminal description (or the table
// of common sequences below) names. TtyKeyDecoder takes those one at a time and
// works out the PC keys:
//   - printable characters, Enter, Backspace, Tab, Esc and control keys;
//   - function keys (F1-F12 with Shift, Ctrl, Alt as xterm and tmux number them:
//     KEY_F(n+12) Shift, KEY_F(n+24) Ctrl, KEY_F(n+48) Alt), arrows and the
//     editing keys;
//   - Alt-letters, Alt-digits, Alt-F1..F10 from an Esc that the matcher passes on
//     with the key after it (a meta key sends Esc first);
//   - UTF-8 characters that have a code page 437 glyph; others are dropped.
// Escape sequences that nobody named are swallowed whole; bytes that are not UTF-8
// are dropped. No input can make it fail or wait.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pc {

class TtyKeyDecoder {
 public:
  // One code: an input byte or a KEY_* code. Completed keys are appended to `keys`.
  void Feed(int code, std::deque<uint16_t>* keys);
  // Nothing more came for a while: an Esc still waiting for a following key is
  // the Esc key itself; an unfinished escape sequence is dropped.
  void Flush(std::deque<uint16_t>* keys);
  // True while part of a key is held (an Esc, an unfinished escape sequence).
  bool Waiting() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kEscapeO, kCsi };
  void Ground(int code, std::deque<uint16_t>* keys);
  void Utf8Byte(uint8_t b, std::deque<uint16_t>* keys);

  State state_ = State::kGround;
  std::string utf8_;      // a UTF-8 character being gathered
  size_t utf8_need_ = 0;  // its full length in bytes
};

// The BIOS code of a key named by ncurses (KEY_UP, KEY_F(13), ...), or 0 when the
// PC keyboard has no such key.
uint16_t BiosCodeOfNamedKey(int code);

// Escape sequences of the common terminals (xterm, tmux, screen, rxvt, the Linux
// console) for the keys above. The front end adds those its terminal description
// lacks, so that the keys work whatever TERM says.
struct KeySequence {
  std::string sequence;
  int code;  // the ncurses KEY_* code
};
const std::vector<KeySequence>& CommonKeySequences();

}  // namespace pc
