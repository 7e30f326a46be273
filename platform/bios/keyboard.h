// The PC keyboard as the keyboard BIOS offers it: a buffer of key codes (scan code
// in the high byte, character in the low byte; an extended key has character 0)
// and the status byte at 0040:0017h with its lock bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

struct KeyboardState {
  std::deque<uint16_t> buffer;  // BIOS key codes, oldest first
  int pending_scan = -1;        // second half of an extended key being read
  uint8_t status = 0;           // 0040:0017h: bit 4 Scroll, 5 Num, 6 Caps Lock
  uint8_t status2 = 0;          // 0040:0018h
};

KeyboardState& Keyboard();

// True when a key waits (the key is not taken).
bool KeyPressed();
// How many keys wait in the buffer (the BIOS's head and tail pointers tell it).
size_t KeysWaiting();
// Reads a key: its character, or 0 for an extended key, whose scan code the next
// ReadKey() returns. Waits (idling) when no key waits.
uint8_t ReadKey();
// Puts a key into the buffer, as the keyboard does when a key is typed.
void PushKey(uint16_t bios_code);

// The BIOS keyboard status byte at 0040:0017h.
uint8_t KeyboardStatus();
void SetKeyboardStatus(uint8_t value);

}  // namespace pc
