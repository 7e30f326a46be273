// sampledoor: the sample door on the door framework (see sample_door.h).
#include "door/bbs_files.h"
#include "door/write_troubles.h"
#include "door/startup.h"
#include "platform/boot.h"
#include "sampledoor/sample_door.h"

using namespace vellomar;

namespace {

const char kHelp[] =
    "sampledoor: the sample door on the Vellomar door framework.\n\n"
    "usage: sampledoor <node> [QUICK]\n"
    "       DOOR_DROP=<drop file> sampledoor [<node>] [QUICK]\n"
    "       sampledoor --help | --version\n\n"
    "  <node>   the BBS node, 1 to 225\n"
    "  QUICK    skips loading the string table\n\n"
    "Settings (environment): KOLTAN (the BBS home, a DOS path), DOOR_DRIVE_A..Z,\n"
    "DOOR_COM1..8 (and _BASE, _IRQ), DOOR_FOSSIL, DOOR_CONSOLE, DOOR_CLOCK_RATE,\n"
    "DOOR_DROP, DOOR_INI; `vellomar --help` tells them in full.\n"
    "DOOR_DROP: another BBS's drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF) instead\n"
    "of KOLTAN's files; DOOR_INI: the door's settings for it (default DOOR.INI in\n"
    "the door's directory).\n\n"
    "Exit codes:\n"
    "  0    the caller went back to the BBS (Q in the menu), or the call ended:\n"
    "       Lost carrier, Usertime expired, User timeout, Forced logoff, the\n"
    "       sysop's hang-up key (Alt-H)\n"
    "  1    a failed start-up, a setting that cannot work, or no FOSSIL driver\n"
    "  100  the sysop left with the exit key (Alt-X); the caller stays on line\n"
    "  N    the DOS error number of a fatal file error (2 not found, 3 path not\n"
    "       found, 5 access denied, 100 read beyond the end of a file, ...)\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerHelpOrVersion(argc, argv, "sampledoor", kHelp);
  if (answered >= 0) return answered;
  return pc::RunDosProgram(argc, argv, SampleDoorMain, {"the caller went back to the BBS", WhatTheRunWentWithout});
}
