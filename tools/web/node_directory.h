// Where the web seat finds its doors: the console sockets in a directory, or
// those whose names fit a pattern with %n for the node ('DIR/node%n.sock'), as
// vellomar-console takes them. Looked at again and again, so that nodes appear
// and vanish as doors start and end.
#pragma once

#include <string>
#include <vector>

namespace web {

// The sockets there now, sorted by path.
std::vector<std::string> ConsoleSockets(const std::string& where);

// True when `where` is a directory or a pattern with %n whose directory exists.
bool PlaceExists(const std::string& where);

}  // namespace web
