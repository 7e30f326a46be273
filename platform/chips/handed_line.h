// A line that another BBS hands the door in its drop file: the descriptor of an
// open serial line, or of the caller's connected telnet socket (DOOR32.SYS), put
// on a COM port while the door starts, before its driver opens the port.
//
// With DOOR_DROP set, AttachComPorts gives every port that has no wire of the
// sysop's (no DOOR_COMn) a plug: until the door hands it a line it is nothing
// attached, as ever; the port's driver then works on the handed line. The line
// stays the BBS's: the door works on its own copy of the descriptor and leaves
// the BBS's descriptor open and the connection up when it ends (wire_fd.cc); a
// hang-up (the sysop's key, the supervision) drops the caller as on any line.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/wires/wire.h"

namespace pc {

enum class HandedLine {
  kSerialLine,    // a serial device or terminal, set up by the BBS
  kTelnetSocket,  // a connected socket past the BBS's telnet negotiation
};

// Attaches descriptor `fd` to COM`com` (1..8): a serial line as the wire `fd:N`,
// a telnet socket as `fd:N,telnet=quiet` (the door sends no negotiation of its
// own; FFh is doubled, the caller's commands are taken out of the input).
// Returns false with a message for the sysop when the descriptor is not open,
// is not of that kind (not a terminal; not a connected socket), when the port
// has a wire of the sysop's, or when no plug is there (DOOR_DROP unset, no
// machine). REQUIRES: before the door's driver opens the port.
bool AttachHandedLine(int com, int fd, HandedLine kind, std::string* error);

// For AttachComPorts: the plug of COM`com`. Opened when the driver opens the
// port; gives the handed line if there is one (and calls `handed`), else the
// wire `unhanded` makes. Valid as long as the machine that owns it.
std::unique_ptr<Wire> OpenHandedLinePlug(int com, std::function<std::unique_ptr<Wire>()> unhanded,
                                         std::function<void()> handed);

}  // namespace pc
