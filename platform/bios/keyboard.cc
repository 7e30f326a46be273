/*
 * Serves keys from the machine's queue of 16-bit codes, which KeyPressed refills by polling the
 * console; ReadKey hands out an extended key over two calls through pending_scan.
 */
#include "platform/bios/keyboard.h"

#include "platform/cpu/machine.h"

namespace pc {

KeyboardState& Keyboard() { return Pc().keyboard(); }

bool KeyPressed() {
  KeyboardState& k = Keyboard();
  if (k.pending_scan >= 0) return true;
  Pc().console().PollKeys(&k);
  return !k.buffer.empty();
}

uint8_t ReadKey() {
  KeyboardState& k = Keyboard();
  if (k.pending_scan >= 0) {
    uint8_t s = static_cast<uint8_t>(k.pending_scan);
    k.pending_scan = -1;
    return s;
  }
  while (!KeyPressed()) Idle();
  uint16_t code = k.buffer.front();
  k.buffer.pop_front();
  uint8_t ch = static_cast<uint8_t>(code & 0xFF);
  if (ch == 0 || ch == 0xE0) {
    // Code 0x4800 has low byte 0: this call returns 0, the next 0x48.
    k.pending_scan = code >> 8;
    return 0;
  }
  return ch;
}

void PushKey(uint16_t bios_code) { Keyboard().buffer.push_back(bios_code); }

// Neither polls the console nor counts a scan code held in pending_scan.
size_t KeysWaiting() { return Keyboard().buffer.size(); }

uint8_t KeyboardStatus() { return Keyboard().status; }
void SetKeyboardStatus(uint8_t value) { Keyboard().status = value; }

}  // namespace pc
