// The `tty` console: the door's own screen drawn in the terminal the door runs in,
// and the keys typed there, through the terminal front end (tty_front_end.h). The
// keys' times are the machine's clock, so that a lone Esc is decided by the clock
// the idle machine sleeps on (WakeAtMs).
#include <chrono>

#include "platform/cpu/machine.h"
#include "platform/cpu/console.h"
#include "platform/terminal/tty_front_end.h"

namespace pc {
namespace {

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

class TtyConsole : public Console {
 public:
  explicit TtyConsole(std::unique_ptr<TtyFrontEnd> front) : front_(std::move(front)) {}

  void Present(const VideoState& screen) override { front_->Present(screen, SteadyMs()); }
  void PollKeys(KeyboardState* keyboard) override { front_->PollKeys(Pc().clock().Millis(), &keyboard->buffer); }
  int InputFd() const override { return front_->InputFd(); }
  uint64_t WakeAtMs() const override { return front_->WakeAtMs(); }
  void Restore() override { front_->Restore(); }

 private:
  std::unique_ptr<TtyFrontEnd> front_;
};

}  // namespace

std::unique_ptr<Console> NewTtyConsole(std::string* error) {
  auto front = TtyFrontEnd::Open(error, " (set DOOR_CONSOLE=none)");
  if (!front) return nullptr;
  return std::make_unique<TtyConsole>(std::move(front));
}

}  // namespace pc
