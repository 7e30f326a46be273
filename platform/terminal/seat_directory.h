// Where an attach program finds the doors' console sockets: the sockets in a
// directory, or those whose names fit a pattern with %n for the node
// ('DIR/node%n.sock'), as DOOR_CONSOLE=socket:PATH names them. vellomar-console
// lists them once; the web seat looks again and again, so that nodes appear and
// vanish as doors start and end.
#pragma once

#include <string>
#include <vector>

namespace pc {

// The sockets there now, sorted by path. *denied (when given) is set when the
// kernel refuses to show the directory.
std::vector<std::string> SeatSockets(const std::string& where, bool* denied = nullptr);

// True when `where` is a directory, or a pattern with %n whose directory exists.
bool SeatPlaceExists(const std::string& where);

// Why the directory of `where` is not safe to take keys through ("" when it is),
// on the rules a door makes its console socket by: it must belong to this user
// and be writable by nobody else, or another user could put a socket of theirs
// where a door's should be.
std::string SeatPlaceProblem(const std::string& where);

}  // namespace pc
