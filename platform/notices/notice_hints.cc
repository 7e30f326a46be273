// What the PC knows beside a DOS program's start-up notices: the environment it
// was given, its command line, and whether a FOSSIL driver is loaded.
#include "platform/notices/notice_hints.h"

#include "platform/cpu/machine.h"
#include "platform/dos/process.h"

namespace pc {
namespace {

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// "SET NAME=example" in the line: the variable the program asks for, unset.
void EnvironmentHint(const std::string& line, std::vector<std::string>* hints) {
  const size_t at = line.find("SET ");
  if (at == std::string::npos) return;
  size_t end = at + 4;
  while (end < line.size() && IsNameChar(line[end])) ++end;
  if (end == at + 4 || end >= line.size() || line[end] != '=') return;
  const std::string name = line.substr(at + 4, end - at - 4);
  if (!GetEnv(name).empty()) return;
  size_t value_end = end + 1;
  while (value_end < line.size() && line[value_end] != ')' && line[value_end] != ' ') ++value_end;
  const std::string example = line.substr(end + 1, value_end - end - 1);
  std::string hint = "\xFE " + name + " is not set: " + name + "='" + example + "' in single quotes (a bare \\ is lost to the shell)";
  if (example.size() >= 2 && example[1] == ':') {
    const char drive = static_cast<char>(example[0] & ~0x20);
    hint += std::string(" with DOOR_DRIVE_") + drive + " set to the directory that is drive " + drive + ":";
  }
  hint += ", or a Linux path: " + name + "=/srv/bbs";
  hints->push_back(hint);
}

// A notice about the command line: what it held.
void CommandLineHint(const std::string& line, std::vector<std::string>* hints) {
  if (line.find("Commandline") == std::string::npos) return;
  std::string program = ParamStr(0);
  if (const size_t slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
  std::string hint = "\xFE ";
  if (ParamCount() == 0) {
    hint += "the command line has no argument";
  } else {
    hint += "argument 1 is \"" + ParamStr(1) + "\"";
  }
  hint += ": start the door as " + program + " NODE, the node's number first (" + program + " 3)";
  hints->push_back(hint);
}

// A notice that no FOSSIL driver answers, on a PC whose driver is kept away.
void FossilHint(const std::string& line, std::vector<std::string>* hints) {
  if (line.find("Fossil driver") == std::string::npos || Pc().has_fossil()) return;
  if (GetEnv("DOOR_FOSSIL") != "off") return;
  hints->push_back(
      "\xFE DOOR_FOSSIL=off keeps the FOSSIL driver away: unset DOOR_FOSSIL (or set it to on) for a node whose "
      "CommDriver is 1");
}

}  // namespace

std::vector<std::string> NoticeHints(const std::string& cp437_line) {
  std::vector<std::string> hints;
  EnvironmentHint(cp437_line, &hints);
  CommandLineHint(cp437_line, &hints);
  FossilHint(cp437_line, &hints);
  return hints;
}

}  // namespace pc
