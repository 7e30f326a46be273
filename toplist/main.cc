// vellomar: the monthly upload / download top list, a door for the BBS.
#include "door/bbs_files.h"
#include "door/write_troubles.h"
#include "door/startup.h"
#include "platform/boot.h"
#include "toplist/toplist.h"

using namespace vellomar;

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
    "  KOLTAN                  the BBS home directory: a DOS path in single quotes\n"
    "                          (KOLTAN='C:\\KOLTAN') or a Linux one (KOLTAN=/srv/bbs)\n"
    "  DOOR_COM1..DOOR_COM8    the wire of the port: stdio, fd:N, tcp:HOST:PORT,\n"
    "                          listen:HOST:PORT (HOST 0.0.0.0 for every interface,\n"
    "                          127.0.0.1 for this machine only) or a serial device or\n"
    "                          pty path; then, in any order, the options ,telnet (the\n"
    "                          telnet protocol; ,telnet=quiet without the door's own\n"
    "                          offer, for a line negotiated before), ,utf8 (the\n"
    "                          caller's stream in UTF-8 instead of code page 437)\n"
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
    "  DOOR_DROP, DOOR_INI     for doors of the kit: another BBS's drop file\n"
    "                          (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF) and the door's\n"
    "                          settings for it (DOOR.INI). Not read here: the top\n"
    "                          list needs this BBS's user and node files and starts\n"
    "                          from KOLTAN's.\n"
    "A DOOR_ name not listed here is warned about and ignored.\n\n"
    "Exit codes: 0 after the report, 1 a failed start-up or a setting that cannot\n"
    "work, 100 the sysop's exit key, else the DOS error number of a fatal file error.\n"
    "`bbsfile check <node>` shows what the door would find on a node.\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerHelpOrVersion(argc, argv, "vellomar", kHelp);
  if (answered >= 0) return answered;
  return pc::RunDosProgram(argc, argv, VellomarMain, {"report sent", WhatTheRunWentWithout});
}
