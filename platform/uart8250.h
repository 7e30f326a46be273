// An 8250 UART on the I/O bus, attached to a wire. Registers at base+0..+6 as the
// chip documents them: RBR/THR (divisor latch low with DLAB), IER (divisor high with
// DLAB), IIR, LCR (bit 7 DLAB), MCR (DTR, RTS, OUT1, OUT2, LOOP), LSR (bit 0 data
// ready, bit 5 THR empty, bit 6 transmitter empty), MSR (CTS, DSR, RI, DCD and their
// delta bits), SCR. A received byte sets data ready and, while IER bit 0 and MCR OUT2
// are set, raises the chip's IRQ line at the interrupt controller.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/machine.h"
#include "platform/wire.h"

namespace pc {

class Pic8259;

class Uart8250 : public Device {
 public:
  // `wire` may be null: nothing attached (no carrier, sent bytes go nowhere).
  Uart8250(uint16_t base, int irq, std::unique_ptr<Wire> wire, Pic8259* pic);
  ~Uart8250() override;

  bool Handles(uint16_t port) const override { return port >= base_ && port < base_ + 8; }
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Poll() override;
  void WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) override;
  void Shutdown() override;

  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Wire* wire() { return wire_.get(); }

  // Register values as a test sees them (without the side effects of a read).
  uint8_t ier() const { return ier_; }
  uint8_t lcr() const { return lcr_; }
  uint8_t mcr() const { return mcr_; }
  uint16_t divisor() const { return divisor_; }

 private:
  uint16_t base_;
  int irq_;
  std::unique_ptr<Wire> wire_;
  Pic8259* pic_;
  uint8_t rbr_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  uint16_t divisor_ = 12;
  bool data_ready_ = false;
  uint8_t last_msr_ = 0;
  bool shut_down_ = false;
};

}  // namespace pc
