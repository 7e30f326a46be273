// A door's entry point (RunDoor in vellomar/door.h): its own name and version in
// --help and --version, the command line BBS door lines use, the boot of the PC,
// the start (this BBS's files, another BBS's drop file or a made-up local caller),
// the door's main line and the close.
#include <cstdio>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "door/bbs_files.h"
#include "door/door_program.h"
#include "door/door_session.h"
#include "door/framework_name.h"
#include "door/local_start.h"
#include "door/shutdown.h"
#include "door/start_options.h"
#include "door/startup.h"
#include "door/write_troubles.h"
#include "platform/boot.h"
#include "platform/dos/process.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

// pc::RunDosProgram starts the door through a function that takes no arguments, so RunDoor leaves
// the door's main here for RunTheDoor to pick up. It must be set before that call.
int (*g_door_main)() = nullptr;

int RunTheDoor() { return DoorMainLine(g_door_main); }

// An empty text does not count as digits, and neither does one with a sign: "-5" and "+5" both
// give false.
bool AllDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Built afresh from the program's own record, so the name, version, arguments, settings and the
// meaning of exit code 0 are the door's. The settings section appears only for a door that
// declares settings.
std::string HelpText(const DoorProgram& p) {
  const std::string& n = p.name;
  std::string t = n + " " + p.version + ": " + p.description + "\n\n";
  t += "usage: " + n + " [options] <node> [arguments]      this BBS's files (KOLTAN)\n";
  t += "       " + n + " -D <drop file> [<node>] [arguments]  another BBS's drop file\n";
  t += "       " + n + " -L [arguments]                     a local caller, no BBS at all\n";
  t += "       " + n + " --help | --version\n\n";
  if (!p.arguments_help.empty()) {
    t += p.arguments_help;
    if (t.back() != '\n') t += "\n";
    t += "\n";
  }
  t +=
      "Options:\n"
      "  -D PATH, --drop PATH  another BBS's drop file: DOOR32.SYS, DOOR.SYS or DORINFOx.DEF\n"
      "                        (beats the setting DOOR_DROP)\n"
      "  -N NODE               the node, 1 to 225 (beats the drop file's)\n"
      "  -H HANDLE             the caller's socket or comm handle, as a BBS passes it\n"
      "                        (beats the drop file's)\n"
      "  -L, --local           a made-up local caller ($USER, 60 minutes, ANSI): try the\n"
      "                        door at this terminal with no BBS files\n"
      "  --                    the end of the options\n\n"
      "Settings (environment): KOLTAN (this BBS's home), DOOR_COM1..8 (the caller's line:\n"
      "stdio, fd:N, tcp:, listen:, a serial device), DOOR_CONSOLE (tty, none, socket:PATH),\n"
      "DOOR_FOSSIL, DOOR_DRIVE_A..Z, DOOR_CLOCK_RATE, DOOR_DROP, DOOR_INI, DOOR_HANDED (telnet\n"
      "or raw: how a socket the drop file hands over is taken), DOOR_DROP_CHARSET (cp437 or\n"
      "utf8: the drop file's names).\n"
      "DOOR.INI (or the file DOOR_INI names) holds the door's settings for a drop-file or\n"
      "local start; it is looked for in the working directory first, then beside the\n"
      "program. Its directories default to the working directory.\n";
  if (!p.settings.empty()) {
    t += "\nThe door's own settings (DOOR.INI, at the top level or in [" + n + "]):\n";
    for (const DoorSettingKey& k : p.settings) {
      std::string line = "  " + k.key;
      // Aligns the help texts at column 22: with the two leading blanks, a key of up to 19
      // characters is padded, and a longer one gets a single blank so that it never runs into its
      // help.
      if (line.size() < 22) line.resize(22, ' ');
      else line += " ";
      line += k.help;
      if (!k.default_value.empty()) line += " (default " + k.default_value + ")";
      t += line + "\n";
    }
  }
  t +=
      "\nExit codes:\n"
      "  0    " + p.done + ", or the call ended: Lost carrier,\n"
      "       Usertime expired, User timeout, Forced logoff, the sysop's hang-up key (Alt-H)\n"
      "  1    a failed start-up, a wrong option, or a setting that cannot work\n"
      "  100  the sysop left with the exit key (Alt-X); the caller stays on line\n"
      "  N    the DOS error number of a fatal file error\n"
      "\nBuilt with the " +
      std::string(kFrameworkName) + ".\n";
  return t;
}

// Prints to standard output, for the sysop at a shell; 0, or 1 when it cannot.
int Answer(const std::string& text) {
  // The write may only fill the stream's buffer, so a full disk or a closed pipe can first show at
  // the flush. That is why the flush decides the exit code.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Goes to standard error, so that redirected output stays free of it. The 1 is the exit code the
// help gives for a wrong option, and RunDoor returns it before the PC is booted.
int Refuse(const DoorProgram& p, const std::string& why) {
  const std::string line = p.name + ": " + why + " (" + p.name + " --help tells the options)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

}  // namespace

// Runs inside the booted PC, called through RunTheDoor. The door's own return value is the exit
// code, handed back after CloseDoor. An end that does not return, such as SysopHangUp, never gets
// to the CloseDoor here.
int DoorMainLine(int (*door_main)()) {
  CommInitialise();
  if (CommandLineStart().local) {
    DoorStartUp(DoorStart::kLocalCaller);
  } else {
    DoorStartUp();
  }
  // Comes after the start-up because SetPaging also puts the session's LineCounter back to 1, just
  // before the door's own output begins.
  if (CurrentDoorProgram().paging_at_start) SetPaging(true);
  const int code = door_main();
  CloseDoor();
  return code;
}

// Works in three steps: the program's identity is stored, the host's command line is sorted into
// options and positional words, and a second command line in the BBS's own form is built for the
// PC. Wrong options are refused in the second step, before anything is booted.
int RunDoor(int argc, char** argv, const DoorProgram& program, int (*door_main)()) {
  // A copy, so that the default name and version can be filled in without changing the caller's
  // record.
  DoorProgram p = program;
  if (p.name.empty()) p.name = "door";
  if (p.version.empty()) p.version = "0";
  SetCurrentDoorProgram(p);
  pc::SetProgramName(p.name);
  g_door_main = door_main;

  // Answered only as the sole argument. Beside other words, "--help" reaches the option loop and
  // is refused there as unknown.
  if (argc == 2 && std::string(argv[1]) == "--help") return Answer(HelpText(p));
  if (argc == 2 && std::string(argv[1]) == "--version")
    return Answer(p.name + " " + p.version + "\nbuilt with the " + kFrameworkName + "\n");

  StartOptions& options = CommandLineStart();
  // The options are shared with DoorMainLine through CommandLineStart, so they are cleared first:
  // a second run in the same process must not inherit a drop file or a local start.
  options = StartOptions{};
  std::vector<std::string> positional;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options may stand before, between or after the positional words. A door argument that begins
    // with "-" needs "--" ahead of it: "3 -- -x" gives node 3 and the door argument "-x". A lone
    // "-" and an empty word are positional as they are.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
      continue;
    }
    // Takes the next word as the option's value and moves i past it, whatever it looks like: in
    // "-D -L" the path is "-L". False when the option is the last word.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--") {
      options_done = true;
    } else if (a == "-D" || a == "--drop") {
      // An empty path is refused because an empty drop_file means further down that no -D was
      // given.
      if (!value(&v) || v.empty()) return Refuse(p, a + " needs the drop file's path");
      options.drop_file = v;
    } else if (a == "-N") {
      int node = 0;
      if (!value(&v) || !ParseNodeNumber(v, &node)) return Refuse(p, "-N needs a node number from 1 to 225");
      options.node = node;
    } else if (a == "-H") {
      // At most six digits, so std::stoi can neither throw nor overflow: the largest value is
      // 999999. Handle 0 passes too, which is why handle_given records separately that one was
      // named.
      if (!value(&v) || !AllDigits(v) || v.size() > 6) return Refuse(p, "-H needs a handle number");
      options.handle_given = true;
      options.handle = std::stoi(v);
    } else if (a == "-L" || a == "--local") {
      options.local = true;
    } else {
      return Refuse(p, "unknown option '" + a + "'");
    }
  }
  // Checked after the loop, so the order of the two options makes no difference.
  if (options.local && !options.drop_file.empty()) return Refuse(p, "-L and -D exclude each other");

  // The PC's command line as this BBS's own start reads it: the node first, then
  // the door's own arguments.
  std::vector<std::string> door_args = positional;
  std::string node_text;
  // With -N, a leading number stays the door's own: "-N 5 3 x" gives node 5 and the arguments "3"
  // and "x", while "3 x" gives node 3 and the argument "x". A first word that is not all digits is
  // left to the door, and node_text stays empty.
  if (options.node != 0) {
    node_text = std::to_string(options.node);
  } else if (!positional.empty() && AllDigits(positional.front())) {
    node_text = positional.front();
    door_args.erase(door_args.begin());
    // The local caller takes the node from where the BBS puts it too.
    int node = 0;
    if (options.local && ParseNodeNumber(node_text, &node)) options.node = node;
  }
  SetDoorArguments(door_args);
  // The drop file of the command line stands for the setting from here on, for the
  // PC's boot (which prepares COM1 for a line the file may hand over) as for the
  // start-up.
  if (!options.drop_file.empty()) pc::SetEnv("DOOR_DROP", options.drop_file);
  std::vector<std::string> dos_args{argv[0]};
  if (!node_text.empty()) dos_args.push_back(node_text);
  dos_args.insert(dos_args.end(), door_args.begin(), door_args.end());
  std::vector<char*> dos_argv;
  // The pointers lead into the strings of dos_args, so that vector must be complete before this
  // loop and stay unchanged until RunDosProgram returns. The closing null pointer follows the argv
  // convention and is not in the count passed on.
  for (std::string& s : dos_args) dos_argv.push_back(s.data());
  dos_argv.push_back(nullptr);

  return pc::RunDosProgram(static_cast<int>(dos_args.size()), dos_argv.data(), RunTheDoor,
                           {CurrentDoorProgram().done.c_str(), WhatTheRunWentWithout});
}

}  // namespace vellomar
