// vellomar: the monthly upload / download top list, a door for the BBS.
#include "door/bbs_files.h"
#include "door/startup.h"
#include "platform/boot.h"
#include "toplist/toplist.h"

namespace {

const char kHelp[] =
    "vellomar: the monthly upload / download top list, a door for the BBS.\n\n"
    "usage: vellomar <node> [1|QUICK]\n"
    "       vellomar --help | --version\n\n"
    "  <node>   the BBS node, 1 to 225\n"
    "  1        rank by bytes downloaded this month (anything else: uploaded)\n"
    "  QUICK    also skips loading the string table\n"
    "The colours come from VELLOMAR.INI in the current directory.\n\n"
    "Settings (environment):\n"
    "  KOLTAN                  the BBS home directory, a DOS path (KOLTAN='C:\\KOLTAN')\n"
    "  DOOR_DRIVE_A..Z         the host directory that stands for the drive\n"
    "  DOOR_COM1..8            the wire of the port: stdio, fd:N, tcp:HOST:PORT,\n"
    "                          listen:HOST:PORT or a device path; optional ,telnet\n"
    "  DOOR_COMn_BASE, _IRQ    the port's UART moved to a base/IRQ override (hex)\n"
    "  DOOR_FOSSIL             on (default) or off\n"
    "  DOOR_CONSOLE            tty or none (default: tty on a terminal)\n"
    "  DOOR_CLOCK_RATE         1 to 10000: the PC's clock runs that many times as fast\n\n"
    "Exit codes: 0 after the report, 1 a failed start-up or a bad setting, 100 the\n"
    "sysop's exit key, else the DOS error number of a fatal file error.\n"
    "`bbsfile check <node>` shows what the door would find on a node.\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerHelpOrVersion(argc, argv, "vellomar", kHelp);
  if (answered >= 0) return answered;
  return pc::RunDosProgram(argc, argv, VellomarMain, {"report sent", DropFileNotRead});
}
