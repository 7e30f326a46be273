// The keyboard BIOS: the key buffer and the status byte the machine holds
// (platform/cpu/keyboard_state.h), read and filled as the door's calls ask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu/keyboard_state.h"

namespace pc {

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
