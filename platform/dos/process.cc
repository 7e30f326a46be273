/*
 * Keeps the command line and the program's chosen name in two globals, and answers questions about
 * the running program from these, the environment and the system. Until SetCommandLine has run
 * there is no argument 0, so whatever needs it takes its fallback.
 */
#include "platform/dos/process.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

namespace pc {
namespace {
std::vector<std::string> g_args;
std::string g_program_name;
}  // namespace

void SetCommandLine(const std::vector<std::string>& args) { g_args = args; }

int ParamCount() { return g_args.empty() ? 0 : static_cast<int>(g_args.size()) - 1; }

std::string ParamStr(int index) {
  if (index < 0 || index >= static_cast<int>(g_args.size())) return "";
  return g_args[static_cast<size_t>(index)];
}

std::string ProgramDirectory() {
  std::string program = g_args.empty() ? "" : g_args[0];
  if (program.find('/') == std::string::npos) {
    // Found through the search path: the running program's own file.
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    program = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash in first place is itself the directory: "/door" gives "/", while "bin/door" gives
  // "bin".
  return slash == 0 ? "/" : program.substr(0, slash);
}

void SetProgramName(const std::string& name) { g_program_name = name; }

int ProcessId() { return static_cast<int>(getpid()); }

std::string ProgramName() {
  if (!g_program_name.empty()) return g_program_name;
  std::string name = ParamStr(0);
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? "door" : name;
}

std::string GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

void SetEnv(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

// The mask brings each code into 0..255: 256 becomes 0 and -1 becomes 255.
void Halt(int code) { throw ProgramExit{code & 0xFF}; }

}  // namespace pc
