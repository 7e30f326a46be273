// What the PC knows beside a DOS program's start-up notices: the environment it
// was given, its command line, and whether a FOSSIL driver is loaded.
#include "platform/notices/notice_hints.h"

#include <sys/stat.h>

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

// A notice that the node's configuration file does not exist, under a KOLTAN
// that is a Linux path (one on a drive has the drive mapping's lines): what of
// that path is missing.
void HomeDirectoryHint(const std::string& line, std::vector<std::string>* hints) {
  static const std::string kEnd = " does not exist!";
  if (line.size() < kEnd.size() || line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) != 0) return;
  const std::string koltan = GetEnv("KOLTAN");
  if (koltan.empty() || (koltan.size() >= 2 && koltan[1] == ':')) return;
  std::string home = koltan;
  for (char& c : home)
    if (c == '\\') c = '/';
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  const size_t name_at = line.find_last_of("/\\");
  const std::string name = name_at == std::string::npos ? "" : line.substr(name_at + 1, line.size() - kEnd.size() - name_at - 1);
  struct stat st;
  std::string hint = "\xFE KOLTAN=" + koltan + ": ";
  if (stat(home.c_str(), &st) != 0) {
    hint += "the directory " + home + " does not exist";
  } else if (!S_ISDIR(st.st_mode)) {
    hint += home + " is not a directory";
  } else if (stat((home + "/" + name).c_str(), &st) == 0) {
    hint += home + "/" + name + " is not a file the door can read";
  } else {
    hint += home + " holds no " + name + ": KOLTAN names the BBS's home directory, where CONFIG.<node> is";
  }
  hints->push_back(hint);
}

}  // namespace

std::vector<std::string> NoticeHints(const std::string& cp437_line) {
  std::vector<std::string> hints;
  HomeDirectoryHint(cp437_line, &hints);
  EnvironmentHint(cp437_line, &hints);
  CommandLineHint(cp437_line, &hints);
  FossilHint(cp437_line, &hints);
  return hints;
}

}  // namespace pc
