// The call's supervision while the door waits for a key.
#include "supervision/call_supervision.h"

#include "platform/bios/keyboard.h"
#include "platform/cpu/cpu.h"

void CheckTimeLeft() {}

bool IdleCheck() { return pc::KeyPressed(); }

void ScreenOff() {
  pc::Registers r;
  r.ax = 0x1201;
  r.bx = 0x36;
  pc::Intr(0x10, &r);
}

void ScreenOn() {
  pc::Registers r;
  r.ax = 0x1200;
  r.bx = 0x36;
  pc::Intr(0x10, &r);
}

void SetKeyboardLight(KeyboardLight light, bool on) {
  const uint8_t bit = static_cast<uint8_t>(light);
  const uint8_t status = pc::KeyboardStatus();
  pc::SetKeyboardStatus(on ? status | bit : status & ~bit);
}
