// sampledoor: the sample door on the door framework (see sample_door.h).
#include "door/bbs_files.h"
#include "door/startup.h"
#include "platform/boot.h"
#include "sampledoor/sample_door.h"

namespace {

const char kHelp[] =
    "sampledoor: the sample door on the Vellomar door framework.\n\n"
    "usage: sampledoor <node> [QUICK]\n"
    "       sampledoor --help | --version\n\n"
    "  <node>   the BBS node, 1 to 225\n"
    "  QUICK    skips loading the string table\n\n"
    "Settings (environment): KOLTAN (the BBS home, a DOS path), DOOR_DRIVE_A..Z,\n"
    "DOOR_COM1..8 (and _BASE, _IRQ), DOOR_FOSSIL, DOOR_CONSOLE, DOOR_CLOCK_RATE;\n"
    "`vellomar --help` tells them in full.\n\n"
    "Exit codes: 0 when the caller goes back to the BBS, 1 a failed start-up or a\n"
    "bad setting; the sysop's keys, the time limit, the idle time-out and a lost\n"
    "carrier end it with their codes.\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerHelpOrVersion(argc, argv, "sampledoor", kHelp);
  if (answered >= 0) return answered;
  return pc::RunDosProgram(argc, argv, SampleDoorMain, {"the caller went back to the BBS", DropFileNotRead});
}
