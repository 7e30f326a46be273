/*
 * Builds a table of eight COM ports, memory wires on the chosen ones, and hands it to
 * InstallSerialHardware; the single-port form fills one entry and goes the same way.
 */
#include "platform/chips/memory_ports.h"

#include "platform/chips/com_ports.h"

namespace pc {

void AttachMemoryWires(Machine* machine, const std::array<std::shared_ptr<MemoryWire::Side>, 8>& sides,
                       bool fossil) {
  std::array<ComPort, 8> ports;
  for (int i = 0; i < 8; ++i) {
    ports[i].base = StandardComBase(i + 1);
    ports[i].irq = StandardComIrq(i + 1);
    // A null side leaves the port without a wire.
    if (sides[i]) ports[i].wire = std::make_unique<MemoryWire>(sides[i]);
  }
  InstallSerialHardware(machine, std::move(ports), fossil);
}

std::shared_ptr<MemoryWire::Side> AttachMemoryWire(Machine* machine, int com, bool fossil) {
  std::array<std::shared_ptr<MemoryWire::Side>, 8> sides;
  auto side = std::make_shared<MemoryWire::Side>();
  // COM3 fills sides[2]; a number outside 1..8 wires no port, and the returned side is then
  // connected to nothing.
  if (com >= 1 && com <= 8) sides[com - 1] = side;
  AttachMemoryWires(machine, sides, fossil);
  return side;
}

}  // namespace pc
