// The top-list program: the main line of the door.
#pragma once

namespace vellomar {

// Runs the whole program on the installed machine; returns the exit code.
// Start-up, colour slots and VELLOMAR.INI, the pass over USERS.DAT (or over
// another BBS's user base, TOPLIST_USERS), the report with the BBS totals (or,
// without a user file, a notice on the local screen), the quiet close; 0 at the end. Start-up failures end the program with 1, a
// failed file operation with its I/O error number.
int VellomarMain();

}  // namespace vellomar
