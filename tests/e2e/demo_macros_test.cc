// The demo BBS's sysop macros: the configuration that demo/make-demo.sh writes
// holds all twenty texts of demo/config.json, and in the sample door on that BBS
// (node 1, a local logon, the sysop's screen a real terminal) Shift-F1 and
// Ctrl-F10, the first and the last macro key, print their macros on the first try.
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"
#include "tests/support/tmux.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::RunProcess;

nlohmann::json DemoJson(const std::string& name) {
  return nlohmann::json::parse(ReadFile(std::string(SOURCE_DIR) + "/demo/" + name));
}

// What a macro shows: its colour codes and line ends gone, the caller's handle for
// @USERNAME@. Macros with other codes are not used here.
std::string Shown(const std::string& macro, const std::string& handle) {
  std::string text = std::regex_replace(macro, std::regex("@[Xx][0-9A-Fa-f]{2}|@ENTER@"), "");
  return std::regex_replace(text, std::regex("@USERNAME@"), handle);
}

class DemoMacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    testing_support::ProcessResult made = RunProcess(
        {"/bin/bash", std::string(SOURCE_DIR) + "/demo/make-demo.sh", testing_support::BbsfileBinary(), dir}, {}, dir);
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  void TearDown() override {
    pane.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  std::unique_ptr<testing_support::TmuxPane> pane;
};

TEST_F(DemoMacrosTest, TheDemoConfigurationHoldsTwentyMacros) {
  const nlohmann::json macros = DemoJson("config.json").at("SysopMacros");
  ASSERT_EQ(macros.size(), 20u);
  for (const auto& m : macros) {
    EXPECT_FALSE(m.get<std::string>().empty());
    EXPECT_LE(m.get<std::string>().size(), 65u) << m;  // the configuration's field holds 65
  }
  for (const char* node : {"1", "2"}) {
    SCOPED_TRACE(node);
    testing_support::ProcessResult read = RunProcess(
        {testing_support::BbsfileBinary(), "read", "config", dir + "/KOLTAN/CONFIG." + node}, {}, dir);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(nlohmann::json::parse(read.out).at("SysopMacros"), macros);
  }
}

TEST_F(DemoMacrosTest, ShiftF1AndCtrlF10PrintTheirMacrosInTheSampleDoor) {
  const nlohmann::json macros = DemoJson("config.json").at("SysopMacros");
  const std::string handle = DemoJson("drop.json").at("Handle");
  const std::string first = Shown(macros.at(0), handle), last = Shown(macros.at(19), handle);
  ASSERT_EQ(first.find('@'), std::string::npos) << first;
  ASSERT_EQ(last.find('@'), std::string::npos) << last;

  pane = std::make_unique<testing_support::TmuxPane>(80, 25);
  // The shell notes the door's exit code in a file, as a BBS would take it.
  ASSERT_TRUE(pane->Start("cd '" + dir + "' && DOOR_DRIVE_C='" + dir + "' KOLTAN='C:\\KOLTAN' DOOR_CONSOLE=tty '" +
                          SAMPLEDOOR_BINARY + "' 1; echo $? > exit-code"));
  // On a local logon the sysop is the caller too: the door's questions are
  // answered on the same keyboard.
  ASSERT_TRUE(pane->WaitFor("What shall the door call you?", 10000)) << pane->Capture();
  pane->SendText("Tester");
  pane->SendKeys("Enter");
  ASSERT_TRUE(pane->WaitFor("Read the door's long text", 5000)) << pane->Capture();
  pane->SendText("n");
  ASSERT_TRUE(pane->WaitFor("Press any key to continue", 5000)) << pane->Capture();
  pane->SendText(" ");
  ASSERT_TRUE(pane->WaitFor("Your choice:", 5000)) << pane->Capture();

  pane->SendKeys("S-F1");
  EXPECT_TRUE(pane->WaitFor(first, 5000)) << pane->Capture();
  pane->SendKeys("C-F10");
  EXPECT_TRUE(pane->WaitFor(last, 5000)) << pane->Capture();
  pane->SendKeys("M-x");
  std::string code;
  for (int waited = 0; waited < 10000 && (code.empty() || code.back() != '\n'); waited += 20) {
    usleep(20000);
    code = ReadFile(dir + "/exit-code");
  }
  EXPECT_EQ(code, "100\n") << pane->Capture();
}

}  // namespace

}  // namespace vellomar
