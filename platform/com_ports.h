// The serial hardware of the emulated PC as one piece: the 8259 interrupt
// controller, a UART for each COM port and, when loaded, the FOSSIL driver over the
// same wires. AttachComPorts (platform/boot.h) builds it from the settings; tests
// build it with memory wires (platform/memory_wire.h), so that the drivers run on
// the same hardware in both.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/machine.h"
#include "platform/pic8259.h"
#include "platform/wire.h"

namespace pc {

// One COM port: where its UART answers and what is attached to it.
struct ComPort {
  uint16_t base = 0;  // 0: no UART for this port
  int irq = 0;        // 0..7 on the first interrupt controller
  std::unique_ptr<Wire> wire;  // null: nothing attached
};

// The standard base address and IRQ of COM`com` (1..8): 3F8h/4, 2F8h/3, 3E8h/4,
// 2E8h/3, 4220h/3, 4228h/3, 5220h/3, 5228h/3.
uint16_t StandardComBase(int com);
int StandardComIrq(int com);

// Adds the 8259 (as the machine's interrupt source), a UART for every port with a
// base (index 0 = COM1) and, when `fossil`, the FOSSIL driver over the ports'
// wires. REQUIRES: called once per machine; the bases do not overlap. Returns the
// interrupt controller (owned by the machine).
Pic8259* InstallSerialHardware(Machine* machine, std::array<ComPort, 8> ports, bool fossil);

}  // namespace pc
