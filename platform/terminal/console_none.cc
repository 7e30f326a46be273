// The `none` console: the screen lives in memory only, the keyboard stays empty,
// and the sysop's notices go to standard error as UTF-8 text.
#include <cstdio>

#include "platform/terminal/console.h"
#include "platform/terminal/cp437.h"

namespace pc {
namespace {

class NoneConsole : public Console {
 public:
  void Present(const VideoState&) override {}
  void PollKeys(KeyboardState*) override {}
  void Notice(const std::string& cp437_line) override {
    std::string line = Cp437ToUtf8(cp437_line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

std::unique_ptr<Console> NewNoneConsole() { return std::make_unique<NoneConsole>(); }

}  // namespace pc
