// A hang-up signal to the sample door on the sysop's real terminal (tmux): the
// door ends as on a lost carrier, with its closing lines on the sysop's screen,
// and leaves the terminal exactly as it found it (stty -a before and after).
#include <signal.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;

class HangUpTerminalTest : public e2e::SampleDoorTest {
 protected:
  // Starts the door in the pane as Start does, noting its process id and the
  // terminal's settings before and after it.
  void StartNoted(bool long_welcome = false) {
    e2e::SampleBbsOptions o;
    if (long_welcome) o.page_length = 255;
    e2e::MakeSampleBbs(dir, o);
    if (long_welcome) {
      // A welcome screen of 200 lines, none of them a page's end: the door is
      // still printing it when the caller's XOFF comes, however busy the machine.
      std::string screen;
      for (int n = 1; n <= 200; ++n) screen += "WELCOME LINE " + std::to_string(n) + std::string(50, '.') + "\r\n";
      testing_support::WriteFile(dir + "/DOORALL.PCB", screen);
    }
    StartNotedDoor();
  }
};

class HangUpWhileWaitingTest : public HangUpTerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(HangUpWhileWaitingTest, SignalAtTheMenuRestoresTheTerminal) {
  const int sig = GetParam();
  {
    StartNoted();
    ReachMenu();
    const std::string before = ReadFile(dir + "/stty-before");
    ASSERT_NE(before.find(" icanon"), std::string::npos) << before;
    const pid_t pid = DoorPid();
    ASSERT_GT(pid, 0);
    kill(pid, sig);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_TRUE(pane->WaitFor("\xE2\x96\xA0 Lost carrier", 5000)) << pane->Capture();
    EXPECT_TRUE(caller.WaitClosed(5000));
    const std::string after = AfterWhenWritten();
    EXPECT_EQ(after, before) << "the terminal is not back as it was";
    EXPECT_NE(after.find(" icanon"), std::string::npos);
    EXPECT_NE(after.find(" echo "), std::string::npos);
    const std::string node = NodeFileJson();
    EXPECT_NE(node.find("\"Activity\": 0"), std::string::npos) << node;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, HangUpWhileWaitingTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Sigterm"
                                              : info.param == SIGHUP ? "Sighup"
                                                                     : "Sigint");
                         });

// The door held in its first lines by the caller's XOFF, on the sysop's terminal.
TEST_F(HangUpTerminalTest, SignalWhilePrintingRestoresTheTerminal) {
  bool held = false;
  for (int attempt = 0; attempt < 10 && !held; ++attempt) {
    if (attempt > 0) {
      // A new call: a new BBS, terminal and caller.
      TearDown();
      std::destroy_at(&caller);
      std::construct_at(&caller);
      SetUp();
    }
    StartNoted(/*long_welcome=*/true);
    caller.Send("\x13");
    held = !caller.WaitFor("call you?", 300);
  }
  ASSERT_TRUE(held) << "the door never held at the XOFF before its first wait";
  const std::string before = ReadFile(dir + "/stty-before");
  kill(DoorPid(), SIGHUP);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(pane->WaitFor("\xE2\x96\xA0 Lost carrier", 5000)) << pane->Capture();
  EXPECT_EQ(AfterWhenWritten(), before) << "the terminal is not back as it was";
}

}  // namespace

}  // namespace vellomar
