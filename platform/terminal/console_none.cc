// The `none` console: the screen lives in memory only, the keyboard stays empty,
// and the sysop's notices go to standard error as UTF-8 text, one stamped line
// each (console_none.h).
#include "platform/terminal/console_none.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos/process.h"
#include "platform/cpu/console.h"
#include "platform/host/cp437.h"

namespace pc {
namespace {

class NoneConsole : public Console {
 public:
  void Present(const VideoState&) override {}
  void PollKeys(KeyboardState*) override {}
  void Notice(const std::string& cp437_line) override { WriteStderrLine(Cp437ToUtf8(cp437_line)); }
};

}  // namespace

// Argument 1 as the door reads it: digits only, leading zeros dropped.
std::string NodeNumberText() {
  std::string arg = ParamStr(1);
  if (arg.empty() || arg.size() > 9) return "?";
  for (char c : arg)
    if (c < '0' || c > '9') return "?";
  return std::to_string(std::stol(arg));
}

std::string StderrLinePrefix() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + " " + ProgramName() + "[" + std::to_string(getpid()) + "] node " + NodeNumberText() +
         ": ";
}

void WriteStderrLine(const std::string& utf8_text) {
  std::string line = StderrLinePrefix() + utf8_text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<Console> NewNoneConsole() { return std::make_unique<NoneConsole>(); }

}  // namespace pc
