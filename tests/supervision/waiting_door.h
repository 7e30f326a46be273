// A door waiting for input, for the tests of the input wait, the key readers and
// the supervision: a local logon on a 25-row colour screen with the caller's time
// counted from 10:00:00, a keyboard that can type (or lose) keys at chosen moments,
// a count of the idle passes the wait takes, and, on request, a caller on COM1
// through the FOSSIL driver on a memory wire.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/chips/memory_ports.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace waiting_door {

// BIOS key codes: an extended key has character 0 and its scan code above it.
inline uint16_t Extended(uint8_t scan_code) { return static_cast<uint16_t>(scan_code << 8); }
constexpr uint16_t kEnterKey = 0x1C0D;
constexpr uint16_t kEscKey = 0x011B;

// The recording console that also counts the machine's idle passes (each asks the
// console for its next moment once) and can act on the keyboard at a chosen look:
// a key typed in the middle of a loop that never lets the clock move, or a key
// that is gone before it is read.
class CountingConsole : public testing_support::RecordingConsole {
 public:
  void PollKeys(pc::KeyboardState* keyboard) override {
    RecordingConsole::PollKeys(keyboard);
    ++looks;
    for (auto& [at_look, act] : on_look_)
      if (at_look == looks && act) std::exchange(act, nullptr)(keyboard);
  }
  uint64_t WakeAtMs() const override {
    ++idle_passes;
    return RecordingConsole::WakeAtMs();
  }
  // Runs `act` on the keyboard at the `n`-th look from now (1: the next).
  void OnLook(int n, std::function<void(pc::KeyboardState*)> act) { on_look_.emplace_back(looks + n, std::move(act)); }

  mutable int idle_passes = 0;
  int looks = 0;

 private:
  std::vector<std::pair<int, std::function<void(pc::KeyboardState*)>>> on_look_;
};

class WaitingDoorTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The same machine, with the counting console in place of the plain one.
    std::unique_ptr<pc::VirtualClock> c = MakeClock();
    clock = c.get();
    auto con = std::make_unique<CountingConsole>();
    keys = con.get();
    console = con.get();
    pc::InstallMachine(nullptr);
    machine = std::make_unique<pc::Machine>(std::move(c), std::move(con));
    pc::InstallMachine(machine.get());
    ResetDoorSession();
    StartCall();
  }

  // The machine's clock; a test of a faster host clock gives its own.
  virtual std::unique_ptr<pc::VirtualClock> MakeClock() { return std::make_unique<pc::VirtualClock>(); }

  // A local logon that began at 10:00:00 with no time limit; the clock stands at
  // 10:00:00 on 22 December 2026.
  void StartCall() {
    At(10, 0, 0);
    pc::SetTextMode(3, false);
    PutText(Config().b(), 174, 255, dir);  // DataDir, for the node file
    PutText(Config().b(), 723, 121, dir);  // LogDir
    Drop().SetGraphics("ANS");
    Drop().SetLocalOnly(true);
    Drop().node[1118 - 1000] = 1;
    PutText(Caller().b(), 0, 30, "Zed Tester");
    PutText(Caller().b(), 675, 8, "10:00:00");  // DoorStartTime
    Caller().bytes[210] = 24;                   // PageLength
    Door().TimeAllowance = 2147483647;
    Door().LocalLines = 25;
    Door().LastKeyTime = "10:00:00";
    Door().LastMinute = 0;
    Door().Strings[199] = "Less than three minutes left!";
  }

  void At(int hour, int minute, int second) { clock->Set(pc::DateTime{2026, 12, 22, hour, minute, second, 0}); }
  std::string Now() { return TimeText(); }

  // A caller on COM1 at 2400 bps through the FOSSIL driver (1) or the UART
  // driver (2), on a memory wire.
  void RemoteCaller(uint8_t driver = 1) {
    CommInitialise();
    Drop().SetLocalOnly(false);
    PutInt32(Config().b(), 858, 2400);  // ConnectSpeed
    Config().bytes[856] = driver;
    Config().bytes[857] = 1;  // COM1
    Config().bytes[862] = 'N';
    Config().bytes[863] = 8;
    Config().bytes[864] = 1;
    caller = pc::AttachMemoryWire(machine.get(), 1, /*fossil=*/true);
    CommOpen();
  }

  // Runs `body`, which may end the program; its exit code, or -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  // True when the sysop's notices hold exactly this line.
  bool Noticed(const std::string& line) const {
    for (const std::string& n : console->notices)
      if (n == line) return true;
    return false;
  }

  CountingConsole* keys = nullptr;
  std::shared_ptr<pc::MemoryWire::Side> caller;
};

}  // namespace waiting_door

}  // namespace vellomar
