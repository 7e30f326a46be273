// The sysop's terminal as the front end of a PC screen: draws a VideoState in the
// terminal on standard input and output (code page 437 glyphs, 16 colours, blink,
// the 50-row mode, the cursor, the bell) and turns the keys typed there into
// keyboard BIOS codes (tty_key_input.h, the leader key included). The door's `tty`
// console draws its own screen with it; the attach program (tools/) draws the
// screen of a door served on a socket with it, so that both look and type alike.
//
// Open takes the terminal over (raw mode, registered with the terminal guard);
// Restore leaves it as found and prints the last screen once as plain text, so
// that it stays visible above the shell prompt.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/bios/video.h"

namespace pc {

class TtyFrontEnd {
 public:
  // Null with *error when the terminal cannot be used; `no_terminal_hint` ends the
  // message given when standard input or output is no terminal at all.
  static std::unique_ptr<TtyFrontEnd> Open(std::string* error, const std::string& no_terminal_hint);
  ~TtyFrontEnd();

  // Draws `screen` (only the cells that changed), at `now_ms` on a steady clock
  // (the bell rings at most twice a second).
  void Present(const VideoState& screen, uint64_t now_ms);

  enum class Input {
    kOpen,     // the terminal is there
    kClosed,   // the terminal hung up: no more keys will come
    kStopped,  // the stop byte was typed (set_stop_byte)
  };
  // Reads what was typed, without waiting; completed keys go to `keys` as BIOS
  // codes. `now_ms` on the clock that WakeAtMs answers in.
  Input PollKeys(uint64_t now_ms, std::deque<uint16_t>* keys);
  // Standard input while it can be read, else -1.
  int InputFd() const;
  // When PollKeys has something to decide although nothing is typed (a lone Esc).
  uint64_t WakeAtMs() const;
  // A byte that is no key but ends the input (the attach program's detach key);
  // -1, the default, for none.
  void set_stop_byte(int byte);
  // Leaves the terminal as found. Idempotent; also done by the destructor.
  void Restore();

 private:
  TtyFrontEnd();
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
