// The sample door as one DOS program, for running it in process on a test's machine
// (the kit's start, the door, the close), as RunDoor runs it in the real program.
#include "door/door_program.h"
#include "sampledoor/sample_door.h"

namespace vellomar {

int SampleDoorMain() { return DoorMainLine(SampleDoor); }

}  // namespace vellomar
