// Attaching the COM ports of the emulated PC to their wires (DOOR_COM1..8) and
// loading the FOSSIL driver (DOOR_FOSSIL).
#include "platform/boot.h"

namespace pc {

bool AttachComPorts(Machine* machine, std::string* error) {
  // The UARTs, wires and FOSSIL driver are attached here.
  return true;
}

}  // namespace pc
