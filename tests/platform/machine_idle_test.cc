// An idle machine sleeps until something is due: with the virtual clock the sleep
// moves the clock straight to that moment, so a wait of a minute wakes exactly
// when a key is typed, when the console decides a held Esc, or when a chip must
// look at modem lines that wake nothing by themselves.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/cpu/machine.h"
#include "platform/terminal/tty_key_input.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

// The terminal console's keyboard side with the terminal replaced by a script of
// bytes and the moments they arrive.
class TimedBytesConsole : public pc::Console {
 public:
  void Present(const pc::VideoState&) override {}
  void PollKeys(pc::KeyboardState* keyboard) override {
    const uint64_t now = pc::Pc().clock().Millis();
    while (!script_.empty() && script_.front().first <= now) {
      const std::string& b = script_.front().second;
      input_.Bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size(), script_.front().first, &keyboard->buffer);
      script_.erase(script_.begin());
    }
    input_.Tick(now, &keyboard->buffer);
  }
  uint64_t WakeAtMs() const override {
    uint64_t next = script_.empty() ? UINT64_MAX : script_.front().first;
    return std::min(next, input_.WakeAtMs());
  }
  void Arrive(uint64_t at_ms, std::string bytes) { script_.emplace_back(at_ms, std::move(bytes)); }

 private:
  std::vector<std::pair<uint64_t, std::string>> script_;
  pc::TtyKeyInput input_{pc::CommonKeySequences()};
};

// A chip on a wire whose modem lines must be looked at every `limit_ms`.
class ModemLinesChip : public pc::Device {
 public:
  explicit ModemLinesChip(int limit_ms) : limit_ms_(limit_ms) {}
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  int WaitLimitMs() const override { return limit_ms_; }

 private:
  int limit_ms_;
};

using MachineIdleTest = testing_support::MachineTest;

TEST_F(MachineIdleTest, AMinuteIdleWakesAtAScriptedKey) {
  clock->Advance(500);
  console->ScriptKey(12345, 0x011B);
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), 12345u);
  ASSERT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), 27);
  // Nothing more due: the whole minute passes.
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), 72345u);
}

// A key the console hands over just before the wait (nothing left to wake the
// wait for it) ends the wait at once.
TEST_F(MachineIdleTest, AKeyTakenJustBeforeTheWaitEndsItAtOnce) {
  clock->Advance(500);
  console->ScriptKey(500, 0x011B);
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), 500u);
  ASSERT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), 27);
}

TEST(MachineIdleConsoleTest, AMinuteIdleWakesWhenAHeldEscBecomesTheEscKey) {
  auto owned_clock = std::make_unique<pc::VirtualClock>();
  pc::VirtualClock* clock = owned_clock.get();
  auto owned_console = std::make_unique<TimedBytesConsole>();
  TimedBytesConsole* console = owned_console.get();
  pc::Machine machine(std::move(owned_clock), std::move(owned_console));
  pc::InstallMachine(&machine);
  console->Arrive(1000, "\x1B");
  console->Arrive(5000, "\x1B" "x");

  // (moment the idle wakes, keys waiting then)
  std::vector<std::pair<uint64_t, std::vector<uint16_t>>> seen;
  for (int n = 0; n < 4; ++n) {
    pc::IdleFor(60000);
    std::vector<uint16_t> keys(machine.keyboard().buffer.begin(), machine.keyboard().buffer.end());
    machine.keyboard().buffer.clear();
    seen.emplace_back(clock->Millis(), keys);
  }
  const uint64_t esc_at = 1000 + pc::TtyKeyInput::kSilenceMs;
  const std::vector<std::pair<uint64_t, std::vector<uint16_t>>> expected = {
      {1000, {}},            // the Esc arrived; it may still begin a key
      {esc_at, {0x011B}},    // silence: it is the Esc key
      {5000, {0x2D00}},      // Esc x together: Alt-X at once, nothing held
      {65000, {}},           // nothing due: the whole minute
  };
  EXPECT_EQ(seen, expected);
  pc::InstallMachine(nullptr);
}

TEST_F(MachineIdleTest, AChipWhoseModemLinesWakeNothingCapsTheSleep) {
  machine->AddDevice(std::make_unique<ModemLinesChip>(250));
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), 250u);
  // A key due sooner than the limit still wakes the machine at its moment.
  console->ScriptKey(300, 0x1C0D);
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), 300u);
}

TEST_F(MachineIdleTest, ChipsWithoutALimitLetTheWholeWaitPass) {
  machine->AddDevice(std::make_unique<ModemLinesChip>(-1));
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), 60000u);
}

}  // namespace

}  // namespace vellomar
