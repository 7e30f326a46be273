// The PC keyboard as the machine holds it: a buffer of key codes (scan code in
// the high byte, character in the low byte; an extended key has character 0) and
// the status byte at 0040:0017h with its lock bits. The console fills it; the
// keyboard BIOS (platform/bios/keyboard.h) reads it.
#pragma once

#include <cstdint>
#include <deque>

namespace pc {

struct KeyboardState {
  std::deque<uint16_t> buffer;  // BIOS key codes, oldest first
  int pending_scan = -1;        // second half of an extended key being read
  uint8_t status = 0;           // 0040:0017h: bit 4 Scroll, 5 Num, 6 Caps Lock
  uint8_t status2 = 0;          // 0040:0018h
};

}  // namespace pc
