// vellomar: the monthly upload / download top list, a door for the BBS.
#include "door/bbs_files.h"
#include "door/write_troubles.h"
#include "door/startup.h"
#include "platform/boot.h"
#include "toplist/toplist.h"

using namespace vellomar;

namespace {

// The whole answer to --help, as adjacent literals that the compiler joins into one text. Each
// line therefore carries its own \n, and a doubled backslash prints as one: C:\\KOLTAN shows as
// C:\KOLTAN. The text contains "%n", so it must be written out as data and never used as a printf
// format. Descriptions start at column 27; a name too long for that puts its description on the
// next line. Names, defaults, ranges and exit codes are repeated here by hand, so a change to a
// setting or an exit code has to be made here as well.
const char kHelp[] =
    "vellomar: the monthly upload / download top list, a door for the BBS.\n\n"
    "usage: vellomar <node> [1|QUICK]\n"
    "       TOPLIST_USERS=<kind>:<dir> [DOOR_DROP=<file>] vellomar [<node>] [1|QUICK]\n"
    "       vellomar --help | --version\n\n"
    "  <node>   the BBS node, 1 to 225\n"
    "  1        rank by bytes downloaded this month (anything else: uploaded)\n"
    "  QUICK    also skips loading the string table\n"
    "The colours come from VELLOMAR.INI in the current directory.\n\n"
    "Settings (environment):\n"
    "  KOLTAN                  the BBS home directory: a DOS path in single quotes\n"
    "                          (KOLTAN='C:\\KOLTAN') or a Linux one (KOLTAN=/srv/bbs)\n"
    "  DOOR_COM1..DOOR_COM8    the wire of the port: stdio, fd:N, tcp:HOST:PORT,\n"
    "                          listen:HOST:PORT (HOST 0.0.0.0 for every interface,\n"
    "                          127.0.0.1 for this machine only) or a serial device or\n"
    "                          pty path; then, in any order, the options ,telnet (the\n"
    "                          telnet protocol; ,telnet=quiet without the door's own\n"
    "                          offer or answers, for a line negotiated before),\n"
    "                          ,utf8 (the caller's stream in UTF-8 instead of code\n"
    "                          page 437)\n"
    "                          and for listen:\n"
    "                          ,timeout=SECONDS (1 to 86400: exit code 1 when no\n"
    "                          caller came by then). Unset: nothing attached, and a\n"
    "                          remote node's port without a wire ends the door (1)\n"
    "  DOOR_COM1_BASE..DOOR_COM8_BASE, DOOR_COM1_IRQ..DOOR_COM8_IRQ\n"
    "                          the port's UART at a base/IRQ override (hex: 2E8, 5)\n"
    "  DOOR_FOSSIL             on (default) or off: the FOSSIL driver loaded or not\n"
    "  DOOR_DRIVE_A..DOOR_DRIVE_Z\n"
    "                          the host directory that stands for the drive\n"
    "  DOOR_CONSOLE            tty (the default on a terminal), none (the sysop's\n"
    "                          lines on standard error, stamped), or socket:PATH (as\n"
    "                          none, and the local screen served on a Unix socket for\n"
    "                          vellomar-console; %n in PATH is the node)\n"
    "  DOOR_CLOCK_RATE         1 to 10000: the PC's clock runs that much faster\n"
    "  DOOR_DROP, DOOR_INI     another BBS's drop file (DOOR32.SYS, DOOR.SYS,\n"
    "                          DORINFOx.DEF) and the door's settings for it\n"
    "                          (DOOR.INI): read with TOPLIST_USERS only; without it\n"
    "                          the top list needs this BBS's files and KOLTAN's start\n"
    "  DOOR_HANDED             telnet (default) or raw: how a socket that such a drop\n"
    "                          file hands over is taken (raw: bytes untouched)\n"
    "  DOOR_DROP_CHARSET       cp437 (default) or utf8: the drop file's names\n"
    "  TOPLIST_USERS           another BBS's users instead of this BBS's USERS.DAT\n"
    "                          and BBS<n>.DAT: enigma:DIR (ENiGMA's db directory:\n"
    "                          user.sqlite3, system.sqlite3) or synchronet:DIR\n"
    "                          (Synchronet's data directory: user/user.tab; the\n"
    "                          totals from dsts.ini in SBBSCTRL, else DIR/../ctrl)\n"
    "  TOPLIST_RANK            month (default: ENiGMA's dated transfers of the\n"
    "                          calendar month; Synchronet's growth since the month's\n"
    "                          first run, kept in the month file) or total (all time)\n"
    "  TOPLIST_MONTH_FILE      the month file for Synchronet (default VELLOMAR.MON in\n"
    "                          the current directory; shared by the nodes)\n"
    "A DOOR_ name not listed here is warned about and ignored.\n\n"
    "Exit codes: 0 after the report, 1 a failed start-up or a setting that cannot\n"
    "work, 100 the sysop's exit key, else the DOS error number of a fatal file error\n"
    "(another BBS's user base: 2 not found, 3 path not found, 5 no access or kept\n"
    "locked by the BBS, 13 damaged).\n"
    "`bbsfile check <node>` shows what the door would find on a node, `bbsfile\n"
    "check --users` what the top list would read from TOPLIST_USERS;\n"
    "doc/toplist-user-bases.md tells the top list under ENiGMA and Synchronet.\n";

}  // namespace

// Settles --help and --version first, and only then hands the program to the DOS layer. The order
// matters: a request for help ends here, before pc::RunDosProgram is entered and the door's own
// work begins. VellomarMain is passed on as a function and is not called from here.
int main(int argc, char** argv) {
  const int answered = AnswerHelpOrVersion(argc, argv, "vellomar", kHelp);
  // The test is for 0 or more because 0 is itself an exit code: an answer of 0 ends the program
  // with success, while a negative value means that nothing was answered and the run goes on.
  // Testing for non-zero would start the door after a successful answer and end it on an ordinary
  // command line.
  if (answered >= 0) return answered;
  // The result becomes the exit code of the process, so the codes listed in the help text reach
  // the BBS through this return. WhatTheRunWentWithout is handed over by name beside the closing
  // words, not called here, so nothing is asked of it before the run.
  return pc::RunDosProgram(argc, argv, VellomarMain, {"report sent", WhatTheRunWentWithout});
}
