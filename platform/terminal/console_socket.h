// The `socket` console (DOOR_CONSOLE=socket:PATH): a headless door, as with `none`
// (the screen in memory, the sysop's notices stamped on standard error), whose
// screen is also served on a Unix-domain socket at PATH, so that a sysop can attach
// to it from any terminal with the attach program (tools/vellomar_console.cc) and
// watch, type the sysop's keys and chat. What passes on the socket:
// seat_protocol.h.
//
// Safety: PATH's directory must belong to the door's user and be writable by
// nobody else; the socket is made owner-only (0600) and removed however the door
// ends (its shutdown, the end of the program, a fatal signal); a peer is taken
// only when the kernel says it runs as the door's user or as root. One sysop types
// at a time: a second connection is told so and closed. A viewer that sends
// anything but keys, or that stops reading, changes nothing for the caller: it is
// dropped, or it gets the latest screen when it reads again.
#pragma once

#include <memory>
#include <string>

#include "platform/cpu/console.h"

namespace pc {

// `pattern` is PATH, with %n for the node number (argument 1). Null with *error
// when the socket cannot be made there.
std::unique_ptr<Console> NewSocketConsole(const std::string& pattern, std::string* error);

// The same at `path` as it stands, for node `node` (a program that serves several
// screens, as the benchmarks and tests do).
std::unique_ptr<Console> NewSocketConsoleForNode(const std::string& path, int node, std::string* error);

// PATH with %n replaced by `node`; %% stands for %.
std::string SocketPathFor(const std::string& pattern, const std::string& node);

// The check of a peer's user: the door's own user, or root.
bool SeatPeerAllowed(unsigned peer_uid, unsigned own_uid);

}  // namespace pc
