// The door's one way to wait for input: a character typed by the caller over the
// comm port or a key pressed by the sysop on the PC keyboard, whichever comes
// first, with the call's supervision running while it waits; and the two key
// readers on top of it, which serve the sysop's function keys.
#pragma once

#include <cstdint>

#include "vellomar/door.h"

namespace vellomar {

// Waits for one character from either side and returns it (0 for the first half of
// a local extended key, whose scan code stays in the keyboard for the next read);
// sets KeySource (1 local keyboard, 2 caller). Runs CheckTimeLeft and IdleCheck on
// every pass and ends the call with "User timeout" when nobody types for about
// five minutes. May not return (ShutDown).
uint8_t WaitKey();
// The key reader of the prompts and line input: the caller's cursor sequences
// become arrow indications, the sysop's extended keys are served. Returns the
// character, 0 for keys that carry none. While a chat runs (InChat), F1 to F3
// start no chat and give 0. May not return (ShutDown).
uint8_t GetKey();
// GetKey until the PC clock's millisecond `deadline_ms` (KeyClockMs): the key, or
// kTimedOut once it has passed. The inactivity count goes on from one timed wait to
// the next until a key comes (GetKeyWithin is this with a deadline in seconds).
int GetKeyBefore(uint64_t deadline_ms);
// The PC clock's milliseconds, the time base of GetKeyBefore.
uint64_t KeyClockMs();
// The line chat's reader of the sysop's keys: 27 when the sysop ends the chat (F1
// or Esc), else the character (0 after a local extended key). It reads the local
// keyboard only: when a remote caller's byte waits before any key, it returns 0
// and leaves the byte for WaitKey, so nothing the caller sends can end the chat.
// Runs the same supervision as WaitKey. May not return (ShutDown).
uint8_t ChatGetKey();

}  // namespace vellomar
