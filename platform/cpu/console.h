// The sysop's side of the PC: the edge that shows the emulated screen and delivers
// typed keys. `tty` draws in the terminal the program runs in; `none` keeps the
// screen in memory and writes the sysop's notices to standard error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cpu/keyboard_state.h"
#include "platform/cpu/video_state.h"

namespace pc {

class Console {
 public:
  virtual ~Console() = default;
  // Draws the screen as it stands now (a front end draws only what changed).
  virtual void Present(const VideoState& screen) = 0;
  // Moves keys typed since the last call into the keyboard buffer.
  virtual void PollKeys(KeyboardState* keyboard) = 0;
  // A descriptor that becomes readable when a key is typed, or -1.
  virtual int InputFd() const { return -1; }
  // The clock's Millis() at which the console has something to do although no
  // input arrived (a lone Esc becomes the Esc key; a test's scripted key is
  // typed); an idle machine wakes then. UINT64_MAX: nothing.
  virtual uint64_t WakeAtMs() const { return UINT64_MAX; }
  // A line for the sysop alone (start-up failure, fatal error, closing lines),
  // in code page 437. Also on the screen already; `none` writes it to stderr.
  virtual void Notice(const std::string& cp437_line) {}
  // Puts the terminal back as it was found. Called once, however the program ends;
  // the last screen stays visible above the shell prompt.
  virtual void Restore() {}
};

}  // namespace pc
