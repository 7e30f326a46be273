// The web seat's own log: one line per event a sysop or an administrator may
// want to find later (a sign-in, a sign-out, a wrong password, a lock-out, a
// seat taken or given up, a door socket refused), on standard error, which
// journald keeps under systemd. Each line carries the time, the program and its
// process id; the caller of LogLine gives the address and the node. Never a
// password, a cookie or a session token.
#pragma once

#include <string>

namespace web {

// Writes "YYYY-MM-DD HH:MM:SS vellomar-web[PID]: text" as one line (one write,
// so lines from two threads never mix).
void LogLine(const std::string& text);

// The line as LogLine writes it at the given local time (seconds since the epoch).
std::string LogLineText(long long epoch_seconds, int pid, const std::string& text);

}  // namespace web
