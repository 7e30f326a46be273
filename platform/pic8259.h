// The first 8259 interrupt controller: mask register at port 21h, commands at 20h
// (a non-specific end of interrupt, 20h, ends the highest request in service).
// IRQ lines 0 to 7, vectors 08h to 0Fh.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pc {

class Pic8259 : public Device, public InterruptSource {
 public:
  bool Handles(uint16_t port) const override { return port == 0x20 || port == 0x21; }
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // A device sets or clears its request line.
  void SetRequest(int irq, bool active);
  int Acknowledge() override;

  uint8_t mask() const { return mask_; }
  uint8_t in_service() const { return isr_; }

 private:
  uint8_t mask_ = 0xB8;  // as a PC BIOS leaves it: timer, keyboard, cascade, FDC open
  uint8_t irr_ = 0;      // request lines
  uint8_t isr_ = 0;      // in service
};

}  // namespace pc
