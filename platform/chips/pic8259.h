// The first 8259 interrupt controller of the PC: IRQ lines 0 to 7, vectors 08h to
// 0Fh, line 0 the highest priority.
//   21h: the mask register (read and write; bit n set masks IRQ n).
//   20h: commands. 20h non-specific end of interrupt (ends the highest-priority
//        request in service); 60h+n specific end of interrupt for IRQ n; 0Ah / 0Bh
//        select whether a read of 20h gives the request or the in-service register
//        (the request register after power-on). Other commands (initialisation)
//        are ignored: the BIOS has set the controller up.
// Requests are level-sensitive: a device holds its line while it wants service and
// the controller offers it again after the end of interrupt if it still does. The
// machine asks Acknowledge() for the next vector to run (see InterruptSource).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/cpu/machine.h"

namespace pc {

class Pic8259 : public Device, public InterruptSource {
 public:
  // Nothing of it changes at a poll: it is left out of the machine's passes.
  Pic8259() {
    set_polled(false);
    Update();
  }

  bool Handles(uint16_t port) const override { return port == 0x20 || port == 0x21; }
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // A device (`source`) raises or drops its request on a line; lines outside 0..7
  // are not wired. Devices sharing a line are wired-OR: the line is up while any
  // of them holds it.
  void SetRequest(int irq, bool active, const void* source = nullptr);
  // The vector (8 + IRQ) of the highest-priority unmasked request that no request
  // of equal or higher priority in service blocks, now marked in service; or -1.
  int Acknowledge() override;

  uint8_t mask() const { return mask_; }
  uint8_t requests() const { return irr_; }
  uint8_t in_service() const { return isr_; }

 private:
  // Whether an unmasked request line is up (the machine's cue to acknowledge).
  void Update() { requesting_ = (irr_ & ~mask_) != 0; }

  uint8_t mask_ = 0xB8;  // as a PC BIOS leaves it: timer, keyboard, cascade, FDC open
  uint8_t irr_ = 0;      // request lines
  std::vector<std::pair<const void*, int>> holders_;  // (device, line) held up
  uint8_t isr_ = 0;      // in service
  bool read_isr_ = false;
};

}  // namespace pc
