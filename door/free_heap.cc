// The free heap figure: counted from what the door holds rather than asked of the
// host's allocator, whose figures say nothing a sysop of a DOS door could use.
#include "door/free_heap.h"

#include "door/door_session.h"

namespace vellomar {

int32_t FreeHeapBytes() {
  const DoorSession& d = Door();
  int32_t free_bytes = kDoorHeapBytes;
  if (!d.QuickStart) free_bytes -= kStringTableHeapBytes;
  if (d.SavedScreen) free_bytes -= kSavedScreenHeapBytes;
  return free_bytes;
}

}  // namespace vellomar
