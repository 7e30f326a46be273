// The sysop's keyboard as the terminal delivers it: raw input bytes with the time
// they came, turned into PC keyboard BIOS codes without ever waiting.
//
// Three stages, one after the other:
//   1. The sequence matcher knows the escape sequences of the terminal's keys (the
//      ones its terminal description names, as ncurses reports them, and the
//      common ones it adds) and replaces each by its ncurses KEY_* code. A
//      sequence that could still grow waits for its next byte; when nothing more
//      comes for kSilenceMs, what is held stands for itself: a lone Esc is the Esc
//      key, Esc x typed together is Alt-x.
//   2. The leader key (Ctrl-\, byte 1Ch) and the plain key after it give the keys
//      that desktop terminals keep for themselves (see LeaderKey below).
//   3. TtyKeyDecoder (platform/terminal/tty_keys.h) turns bytes and KEY_* codes into
//      BIOS codes.
// WakeAtMs tells the one moment at which the silence decides something, so that an
// idle machine can sleep until then and still deliver a lone Esc in time.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/tty_keys.h"

namespace pc {

// The leader key and what follows it:
//   leader 1 .. 9, 0                       F1 .. F10
//   leader ! @ # $ % ^ & * ( )             Shift-F1 .. Shift-F10
//   leader Ctrl-Q Ctrl-W .. Ctrl-P         Ctrl-F1 .. Ctrl-F10 (the row under 1 .. 0)
//   leader a .. z (either case)            Alt-A .. Alt-Z
//   leader Esc 1 .. 9, 0                   Alt-1 .. Alt-0 (Esc, as a meta key sends it)
//   leader Esc a .. z                      Alt-A .. Alt-Z
//   leader leader                          the leader key itself (Ctrl-\)
// Any other key after the leader is that key; the leader waits as long as it takes.
constexpr uint8_t kLeaderByte = 0x1C;

class TtyKeyInput {
 public:
  // How long a held sequence waits for its next byte.
  static constexpr uint64_t kSilenceMs = 40;
  // Keys held in the keyboard buffer at most; more typed ahead are dropped, as
  // a full PC keyboard buffer drops them.
  static constexpr size_t kMaxBufferedKeys = 256;

  // `sequences`: the terminal's key sequences (first byte Esc or any other; a
  // sequence of one byte is left to the decoder).
  explicit TtyKeyInput(const std::vector<KeySequence>& sequences);

  // Bytes read from the terminal at `now_ms`. Completed keys go to `keys`.
  void Bytes(const uint8_t* data, size_t size, uint64_t now_ms, std::deque<uint16_t>* keys);
  // The clock moved on to `now_ms` with no input: a held sequence whose silence
  // has lasted long enough stands for itself.
  void Tick(uint64_t now_ms, std::deque<uint16_t>* keys);
  // When Tick has something to decide, UINT64_MAX when nothing is held.
  uint64_t WakeAtMs() const;

 private:
  // The matcher's answer for the held bytes.
  enum class Match { kNone, kPrefix, kComplete, kCompleteAndPrefix };
  Match Look(const std::string& bytes, int* code) const;
  void Decide(std::deque<uint16_t>* keys, bool silence);
  void Emit(int code, std::deque<uint16_t>* keys);
  void Push(std::deque<uint16_t>* keys);

  std::map<std::string, int> sequences_;  // sorted: prefixes are found by lower_bound
  std::string held_;                      // bytes that may still become a sequence
  uint64_t last_byte_ms_ = 0;
  enum class Leader { kOff, kOn, kAlt } leader_ = Leader::kOff;
  TtyKeyDecoder decoder_;
  std::deque<uint16_t> decoded_;  // the decoder's output before the buffer limit
};

}  // namespace pc
