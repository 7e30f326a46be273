// Alt-V: the sysop types the name of a file on the local keyboard and the door
// shows that file to the caller.
#pragma once

#include <string>

namespace vellomar {

void ViewLocalFile();
// The console's line editor on the local keyboard: printable characters are echoed,
// Backspace deletes the last one, Esc the whole line, Enter ends it; at most
// `max_length` characters.
std::string LocalReadLine(int max_length);

}  // namespace vellomar
