// The serial hardware of the emulated PC as one piece: the 8259 interrupt
// controller, a UART for each COM port and, when loaded, the FOSSIL driver over the
// same wires. AttachComPorts below builds it from the settings; tests build it with
// memory wires (platform/chips/memory_ports.h), so that the drivers run on
// the same hardware in both.
//
// Settings read by AttachComPorts:
//   DOOR_COMn (n = 1..8)  the wire of COMn (see platform/wires/wire_open.h); unset:
//                         nothing attached (a stand-in wire without carrier that
//                         tells the sysop once when a driver opens the port, and
//                         ends the program there with exit code 1). An error
//                         opening it is "COMn: " and the opener's message; the
//                         values are read by platform/settings/settings_check.h.
// The PC built there also answers the ports no chip claims as an empty bus, and
// tells the sysop in one line when the door's driver programs a UART where none
// answers or unmasks an IRQ line no UART drives (com_ports.cc).
//   DOOR_COMn_BASE        hexadecimal ("2E8", "2E8h", "0x2E8"): COMn's UART answers
//                         there instead of at its standard base; for a BBS whose
//                         node uses a base/IRQ override. A standard port without a
//                         wire or setting of its own gives way to it; two ports set
//                         on the same addresses are an error.
//   DOOR_COMn_IRQ         hexadecimal 0..7: the IRQ line of COMn's UART.
//   DOOR_FOSSIL           "on" (the default) or "off"; any other value is an error.
//   DOOR_DROP             set (another BBS's drop file): every port without a
//                         DOOR_COMn waits for a line the door may hand over at
//                         start-up (handed_line.h); nothing attached until then.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cpu/machine.h"
#include "platform/chips/pic8259.h"
#include "platform/wires/wire.h"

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

// Attaches the COM ports' wires and the FOSSIL driver from the settings to the
// machine. Returns false with a message in *error for a bad setting.
bool AttachComPorts(Machine* machine, std::string* error);

}  // namespace pc
