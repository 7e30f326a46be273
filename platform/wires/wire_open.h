// Opening the wire a setting names: "stdio", "fd:N", "tcp:HOST:PORT",
// "listen:HOST:PORT", or a path (a serial device or pseudo-terminal), each
// optionally followed by ",telnet"; ",utf8" among the options translates the
// caller's stream between code page 437 and UTF-8; "listen:" also takes
// ",timeout=SECONDS". "listen:" is only checked here: its socket is opened when
// the door opens the port (see wire_open.cc).
#pragma once

#include <memory>
#include <string>

#include "platform/wires/wire.h"

namespace pc {

// Returns the open wire, or null with a message for the sysop in *error (an unknown
// form, a device that can't be opened, a connection refused...).
std::unique_ptr<Wire> OpenWire(const std::string& setting, std::string* error);

}  // namespace pc
