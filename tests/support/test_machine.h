// A whole emulated PC for tests: virtual clock, in-memory console that records the
// sysop's notices, an empty keyboard, a fresh door state, and a temporary directory
// that the test may use as the BBS (removed afterwards).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/boot.h"
#include "platform/cpu/machine.h"

namespace vellomar {

namespace testing_support {

// The sysop's side in memory: records notices and types scripted keys when the
// (virtual) clock reaches their moment, so a test can press a key in the middle
// of a wait.
class RecordingConsole : public pc::Console {
 public:
  void Present(const pc::VideoState&) override { ++presents; }
  void PollKeys(pc::KeyboardState* keyboard) override;
  uint64_t WakeAtMs() const override;
  void Notice(const std::string& line) override { notices.push_back(line); }
  // Types the BIOS key code when the clock's Millis() reaches at_ms (keys with
  // the same moment in the order given).
  void ScriptKey(uint64_t at_ms, uint16_t bios_code);
  std::vector<std::string> notices;
  int presents = 0;

 private:
  std::vector<std::pair<uint64_t, uint16_t>> script_;  // in order of their moments
};

// Text of screen row `row` (1-based), 80 characters, CP437 bytes.
std::string ScreenRow(int row);
// Attribute of the cell at column, row (1-based).
uint8_t ScreenAttr(int column, int row);
// The whole screen as rows with trailing blanks removed, joined by "\n".
std::string ScreenText();

// Writes a file of bytes (creating directories) / reads one back.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `program` as the DOS program with the command line `args` (without the
  // program name) and returns its exit code.
  int Run(const std::vector<std::string>& args, int (*program)());

  pc::VirtualClock* clock = nullptr;
  RecordingConsole* console = nullptr;
  std::unique_ptr<pc::Machine> machine;
  std::string dir;  // the temporary directory, without a trailing "/"
};

}  // namespace testing_support

}  // namespace vellomar
