// The free heap memory figure the sysop reads on the status line. The door runs as
// a DOS program would: a heap of fixed size out of which the string table and a
// saved screen are taken, so the figure moves as those are held and released.
#pragma once

#include <cstdint>

namespace vellomar {

// The heap a DOS program of the door's size has at start, in bytes.
constexpr int32_t kDoorHeapBytes = 409600;
// What the string table takes: 200 entries of 256 bytes.
constexpr int32_t kStringTableHeapBytes = 200 * 256;
// What a saved screen takes: the screen copy and the cursor.
constexpr int32_t kSavedScreenHeapBytes = 10000 + 2;

// Free heap bytes: the door's heap less the string table (unless quick start left
// it out) and less a saved screen while one is held.
int32_t FreeHeapBytes();

}  // namespace vellomar
