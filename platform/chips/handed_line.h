// The plugs of the COM ports for a line that the door hands over at its start
// (platform/handed_line.h): AttachComPorts gives every port without a wire of
// the sysop's a plug, which opens with the port's driver and gives the handed
// line then, or nothing attached.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/wires/wire.h"

namespace pc {

// For AttachComPorts: the plug of COM`com`. Opened when the driver opens the
// port; gives the handed line if there is one (and calls `handed`), else the
// wire `unhanded` makes. Valid as long as the machine that owns it.
std::unique_ptr<Wire> OpenHandedLinePlug(int com, std::function<std::unique_ptr<Wire>()> unhanded,
                                         std::function<void()> handed);

enum class PlugState {
  kNone,   // no plug: the port has a wire of the sysop's, or no machine has it
  kFree,   // waiting for a line
  kTaken,  // a line was handed over, or the driver opened the port
};
PlugState HandedLinePlugState(int com);

// Puts `line` into COM`com`'s plug. REQUIRES: HandedLinePlugState(com) is kFree.
void PutHandedLine(int com, std::unique_ptr<Wire> line);
// True once a line was put into COM`com`'s plug (for as long as the machine).
bool LineWasHanded(int com);

}  // namespace pc
