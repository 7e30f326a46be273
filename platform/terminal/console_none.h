// The `none` console's lines on standard error. A headless door's standard error
// usually ends up in the BBS's log, beside the lines of other nodes and other
// doors, so every line says when, which program (and process) and which node:
//   2026-12-24 10:17:30 vellomar[4711] node 3: <text>
// The node is the one the door has named (SetStderrLineNode), else argument 1 of
// the command line when it is a number ("node ?" before there is one); the time
// is the host's local time.
//
// Standard error may be the caller's line itself (a BBS that runs the door on a
// pseudo-terminal, or on a socket with standard error joined to it): the lines
// would land on the caller's screen. Once the terminal guard has seen it so
// (StderrIsALine), they go to the stand-in file the door names, or nowhere.
#pragma once

#include <memory>
#include <string>

#include "platform/cpu/console.h"

namespace pc {

// The screen lives in memory only; the keyboard stays empty; notices go to stderr.
std::unique_ptr<Console> NewNoneConsole();

// The node number: the named one, else argument 1 of the command line when it
// is a number, without leading zeros; "?" when it is neither.
std::string NodeNumberText();

// The node the lines name from now on (1 to 255; 0 forgets it).
void SetStderrLineNode(int node);

// The file (a DOS or host path) the lines are appended to while standard error
// is the caller's line; "" drops them.
void SetStderrStandIn(const std::string& path);

// The start of a standard error line as above, up to and with ": ".
std::string StderrLinePrefix();

// Writes `utf8_text` as one line on standard error, with the prefix.
void WriteStderrLine(const std::string& utf8_text);

}  // namespace pc
