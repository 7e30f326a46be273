// sampledoor: the sample door on the door framework (see sample_door.h).
#include "platform/boot.h"
#include "sampledoor/sample_door.h"

int main(int argc, char** argv) { return pc::RunDosProgram(argc, argv, SampleDoorMain); }
