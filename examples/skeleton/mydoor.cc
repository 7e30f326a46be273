// mydoor: a new door on the Vellomar door kit. Start from here: the kit has found
// the caller, opened the line and drawn the sysop's status line before MyDoor runs;
// whatever MyDoor returns is the exit code the BBS gets.
#include <vellomar/door.h>

namespace {

using namespace vellomar;

int MyDoor() {
  const CallerInfo caller = CallerDetails();
  PrintLine("@X0FHello, @X0E@USERNAME@@X0F!@X07");
  PrintLine("You have " + std::to_string(caller.minutes_left) + " minutes left.");
  for (;;) {
    const char c = MenuPrompt("@X0F[@X0EH@X0F]ello again, [@X0EQ@X0F]uit: @X07", "HQ", 'Q');
    if (c == 'Q') return 0;
    PrintLine("@X0BHello again!@X07");
  }
}

}  // namespace

int main(int argc, char** argv) {
  DoorProgram program;
  program.name = "mydoor";
  program.version = "0.1";
  program.description = "a new door.";
  return RunDoor(argc, argv, program, MyDoor);
}
