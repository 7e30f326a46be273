// A FOSSIL driver (revision 5) resident on the emulated PC, on interrupt 14h:
// services 00h set line parameters, 01h transmit waiting, 02h receive waiting, 03h
// status (AH line status, AL modem status, bit 7 DCD), 04h initialise (AX = 1954h),
// 06h DTR, 08h flush output, 0Ch read ahead (AX = FFFFh when nothing waits). DX is
// the port, counted from 0 (COM1 = 0). It moves bytes over the same wires as the
// UARTs, with its own buffering.
#pragma once

#include <array>
#include <memory>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/wire.h"

namespace pc {

class FossilBios {
 public:
  // Takes the wires of COM1..COM8 (index 0..7); entries may be null.
  explicit FossilBios(std::array<Wire*, 8> wires) : wires_(wires) {}
  void Service(Registers* regs);

 private:
  std::array<Wire*, 8> wires_;
};

// Loads a FOSSIL driver over the machine's COM wires (int 14h answers from now on).
void LoadFossil(Machine* machine, std::array<Wire*, 8> wires);

}  // namespace pc
