// The processor's view of the PC: register blocks for software interrupts, the
// interrupt vector table, the interrupt flag and the I/O port bus.
//
// Hardware interrupts (a UART's received byte) are delivered on the program's own
// thread, at platform calls: port access, EnableInterrupts(), Idle(). A handler
// therefore interleaves with the main line as on the PC, without data races.
#pragma once

#include <cstdint>

#include "platform/cpu/fast_ports.h"

namespace pc {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

// Raises software interrupt `n` with the register block (10h video BIOS, 14h
// FOSSIL, 16h keyboard BIOS are served by the platform; any other vector calls the
// handler the program installed, if any).
void Intr(uint8_t n, Registers* regs);

// An interrupt handler: the program's code that a vector points to.
using InterruptHandler = void (*)();

InterruptHandler GetIntVec(uint8_t n);
void SetIntVec(uint8_t n, InterruptHandler handler);

// DisableInterrupts() (CLI) and EnableInterrupts() (STI; pending hardware
// interrupts are delivered there), in fast_ports.h.
bool InterruptsEnabled();

// I/O ports: InPort(port), OutPort(port, value), in fast_ports.h. Reads of a port
// nothing answers give FFh; writes to it vanish.

}  // namespace pc
