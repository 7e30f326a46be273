// sampledoor: the sample door on the door kit (see sample_door.h).
#include <vellomar/door.h>

#include "sampledoor/sample_door.h"

int main(int argc, char** argv) {
  vellomar::DoorProgram program;
  program.name = "sampledoor";
  program.version = "1.0";
  program.description = "the sample door on the Vellomar door kit.";
  program.arguments_help =
      "  <node>   the BBS node, 1 to 225\n"
      "  QUICK    (after the node) skips loading the string table";
  return vellomar::RunDoor(argc, argv, program, vellomar::SampleDoor);
}
