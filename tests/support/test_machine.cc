/*
 * Sets up an emulated PC around each test, types scripted keys into it by the virtual clock, and
 * reads its text screen back as strings. SetUp hands the clock and console to the machine and
 * keeps raw pointers to them, which stay valid until TearDown destroys the machine. The screen
 * helpers read whichever machine is installed, so Run installs it again after the program ends.
 */
#include "tests/support/test_machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/door_session.h"
#include "platform/dos/process.h"
#include "platform/bios/video.h"
#include "platform/cpu/machine.h"

namespace vellomar {

namespace testing_support {

std::string ScreenRow(int row) {
  std::string s;
  for (int x = 0; x < pc::kScreenColumns; ++x) s += static_cast<char>(pc::Video().at(x, row - 1).ch);
  return s;
}

uint8_t ScreenAttr(int column, int row) { return pc::Video().at(column - 1, row - 1).attr; }

std::string ScreenText() {
  std::string out;
  for (int r = 1; r <= pc::Video().rows; ++r) {
    std::string row = ScreenRow(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row;
    // Blank rows between text stay as empty lines; those at the bottom are dropped below.
    if (r < pc::Video().rows) out += "\n";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void RecordingConsole::PollKeys(pc::KeyboardState* keyboard) {
  const uint64_t now = pc::Pc().clock().Millis();
  size_t typed = 0;
  while (typed < script_.size() && script_[typed].first <= now) keyboard->buffer.push_back(script_[typed++].second);
  // The script is sorted, so the due keys are a prefix: with keys at 100, 100 and 250 and the
  // clock at 120, two are typed and 250 stays.
  script_.erase(script_.begin(), script_.begin() + static_cast<std::ptrdiff_t>(typed));
}

uint64_t RecordingConsole::WakeAtMs() const { return script_.empty() ? UINT64_MAX : script_.front().first; }

void RecordingConsole::ScriptKey(uint64_t at_ms, uint16_t bios_code) {
  // upper_bound lands after keys of the same moment, which keeps them in the order given.
  auto at = std::upper_bound(script_.begin(), script_.end(), at_ms,
                             [](uint64_t t, const std::pair<uint64_t, uint16_t>& k) { return t < k.first; });
  script_.insert(at, {at_ms, bios_code});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void MachineTest::SetUp() {
  char tmpl[] = "/tmp/vellomar-test-XXXXXX";
  char* d = mkdtemp(tmpl);
  ASSERT_NE(d, nullptr);
  dir = d;
  auto c = std::make_unique<pc::VirtualClock>();
  clock = c.get();
  auto con = std::make_unique<RecordingConsole>();
  console = con.get();
  machine = std::make_unique<pc::Machine>(std::move(c), std::move(con));
  pc::InstallMachine(machine.get());
  ResetDoorSession();
  // Settings inherited from the calling shell would otherwise reach the test.
  for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv((std::string("DOOR_DRIVE_") + letter).c_str());
  unsetenv("KOLTAN");
}

void MachineTest::TearDown() {
  // Uninstalled first, so the global pointer does not outlive the machine.
  pc::InstallMachine(nullptr);
  machine.reset();
  // TearDown runs even when SetUp's assertion fails; dir is then empty and nothing is removed.
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

int MachineTest::Run(const std::vector<std::string>& args, int (*program)()) {
  std::vector<std::string> full{"VELLOMAR.EXE"};
  full.insert(full.end(), args.begin(), args.end());
  int code = pc::RunProgram(machine.get(), full, program);
  pc::InstallMachine(machine.get());  // keep the screen readable for the test
  return code;
}

}  // namespace testing_support

}  // namespace vellomar
