// The `none` console: the screen lives in memory only, the keyboard stays empty,
// and the sysop's notices go to standard error as UTF-8 text, one stamped line
// each (console_none.h).
#include "platform/terminal/console_none.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/cpu/console.h"
#include "platform/host/cp437.h"
#include "platform/host/terminal_guard.h"

namespace pc {
namespace {

class NoneConsole : public Console {
 public:
  void Present(const VideoState&) override {}
  void PollKeys(KeyboardState*) override {}
  void Notice(const std::string& cp437_line) override { WriteStderrLine(Cp437ToUtf8(cp437_line)); }
};

int g_line_node = 0;
std::string g_stand_in;
// Lines written while standard error is the caller's line and no stand-in file
// is named yet (the PC's own lines before the door's start names it), at most
// kMostHeld of them.
std::vector<std::string> g_held;
constexpr size_t kMostHeld = 64;

// Appends `lines` to the stand-in file; false when it cannot be written.
bool AppendToStandIn(const std::string& lines) {
  std::string host;
  if (g_stand_in.empty() || ResolveDosPath(g_stand_in, true, &host) != kDosOk) return false;
  FILE* f = std::fopen(host.c_str(), "ab");
  if (!f) return false;
  std::fwrite(lines.data(), 1, lines.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

void SetStderrLineNode(int node) { g_line_node = node; }

void SetStderrStandIn(const std::string& path) {
  g_stand_in = path;
  if (g_stand_in.empty() || g_held.empty()) return;
  std::string lines;
  for (const std::string& line : g_held) lines += line;
  g_held.clear();
  AppendToStandIn(lines);
}

// The named node, else argument 1 as the door reads it: digits only, leading
// zeros dropped.
std::string NodeNumberText() {
  if (g_line_node > 0) return std::to_string(g_line_node);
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
  if (StderrIsALine()) {
    // Not on the caller's screen: in the stand-in file, held for it until the
    // door names it, else nowhere.
    if (g_stand_in.empty()) {
      if (g_held.size() < kMostHeld) g_held.push_back(line);
      return;
    }
    AppendToStandIn(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<Console> NewNoneConsole() { return std::make_unique<NoneConsole>(); }

}  // namespace pc
