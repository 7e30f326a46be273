// A caller who hangs up on a line without modem lines (a TCP socket) frees the
// node at once: the door ends within 0.2 s of the hang-up, through either driver,
// since the modem's pauses of the hang-up (DTR low long enough to be seen, the
// guard times) have no modem to wait for. Through the real binary, headless, as
// a BBS runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

class HangUpTimeTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { dir_ = e2e::MakeTempDir(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

TEST_P(HangUpTimeTest, TheDoorEndsWithinAFifthOfASecondOfTheCallersHangUp) {
  e2e::SampleBbsOptions options;
  options.driver = GetParam();
  e2e::MakeSampleBbs(dir_, options);
  e2e::LoopbackListener listener;
  e2e::DoorRun door;
  ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY, "1"},
                         {"KOLTAN=" + dir_, "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port),
                          "DOOR_CONSOLE=none"},
                         dir_, dir_ + "/sysop.txt"));
  e2e::TcpCaller caller;
  ASSERT_TRUE(caller.Accept(listener, 10000));
  ASSERT_NO_FATAL_FAILURE(e2e::CallerReachesMenu(caller));

  const auto hung_up = std::chrono::steady_clock::now();
  caller.Close();
  const int code = door.Wait(10000);
  const auto ended = std::chrono::steady_clock::now();

  EXPECT_EQ(code, 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - hung_up).count(), 200);
  const std::string sysop = testing_support::ReadFile(dir_ + "/sysop.txt");
  EXPECT_NE(sysop.find("ended: Lost carrier (exit code 0)"), std::string::npos) << sysop;
}

INSTANTIATE_TEST_SUITE_P(Drivers, HangUpTimeTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 1 ? "Fossil" : "Uart"; });

}  // namespace

}  // namespace vellomar
