#include "platform/chips/pic8259.h"

#include <algorithm>

namespace pc {

uint8_t Pic8259::In(uint16_t port) {
  if (port == 0x21) return mask_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::Out(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    mask_ = value;
    Update();
    return;
  }
  if (value & 0x10) return;  // initialisation command word: left as the BIOS set it
  if (value & 0x08) {        // operation command word 3: register to read
    if ((value & 0x02) != 0) read_isr_ = (value & 0x01) != 0;
    return;
  }
  switch (value & 0xE0) {
    case 0x20:  // non-specific end of interrupt (0A0h: with rotation, served the same)
    case 0xA0:
      for (int irq = 0; irq < 8; ++irq) {
        if (isr_ & (1u << irq)) {
          isr_ = static_cast<uint8_t>(isr_ & ~(1u << irq));
          break;
        }
      }
      break;
    case 0x60:  // specific end of interrupt (0E0h: with rotation)
    case 0xE0:
      isr_ = static_cast<uint8_t>(isr_ & ~(1u << (value & 7)));
      break;
    default:  // rotation and priority commands: fixed priority stays
      break;
  }
}

void Pic8259::SetRequest(int irq, bool active, const void* source) {
  if (irq < 0 || irq > 7) return;
  std::pair<const void*, int> holder{source, irq};
  auto it = std::find(holders_.begin(), holders_.end(), holder);
  if (active && it == holders_.end()) holders_.push_back(holder);
  if (!active && it != holders_.end()) holders_.erase(it);
  irr_ = 0;
  for (const auto& h : holders_) irr_ = static_cast<uint8_t>(irr_ | (1u << h.second));
  Update();
}

int Pic8259::Acknowledge() {
  for (int irq = 0; irq < 8; ++irq) {
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (isr_ & bit) return -1;  // this and every lower priority wait for its end
    if ((irr_ & bit) && !(mask_ & bit)) {
      isr_ |= bit;
      return 8 + irq;
    }
  }
  return -1;
}

}  // namespace pc
