// The serial hardware with memory wires, for tests: the test plays the caller on
// each port (platform/wires/memory_wire.h), over the same chips and FOSSIL driver
// AttachComPorts puts up (com_ports.h).
#pragma once

#include <array>
#include <memory>

#include "platform/cpu/machine.h"
#include "platform/wires/memory_wire.h"

namespace pc {

// Builds the machine's serial hardware as AttachComPorts does (8259, UARTs at the
// standard addresses, the FOSSIL driver when `fossil`), with a memory wire on
// every COM port whose entry in `sides` (index 0 = COM1) is not null and nothing
// attached to the others. REQUIRES: called once per machine, instead of
// AttachComPorts.
void AttachMemoryWires(Machine* machine, const std::array<std::shared_ptr<MemoryWire::Side>, 8>& sides,
                       bool fossil = true);
// The same with one memory wire, on COM`com` (1..8); returns the caller's side.
std::shared_ptr<MemoryWire::Side> AttachMemoryWire(Machine* machine, int com, bool fossil = true);

}  // namespace pc
