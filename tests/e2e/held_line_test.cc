// A caller who stops reading while the door prints, through the real sample door
// on a TCP line with the sysop's screen in a terminal: the send that waits for
// the line ends the call as a lost carrier once it has moved nothing for five
// minutes (here on a sped-up clock), and the sysop's Alt-H and Alt-X act while it
// waits. Each runs on a node driven through the UART driver and one driven
// through the FOSSIL driver.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A welcome screen far larger than the line and its buffers hold, shown without
// pauses.
std::string BigScreen() {
  std::string s = "@PAUSEOFF@";
  for (int n = 0; s.size() < 8u << 20; ++n)
    s += "Line " + std::to_string(n) + " of a welcome screen that a caller who stops reading never sees.\r\n";
  return s;
}

class HeldLineTest : public SampleDoorTest, public testing::WithParamInterface<int> {
 protected:
  // The door at its menu; then the caller asks for the big screen and reads no
  // more. `clock_rate`: DOOR_CLOCK_RATE.
  void HoldTheDoor(int clock_rate, int32_t time_left = 2147483647) {
    // The caller's side takes little at a time.
    int small = 4096;
    setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    SampleBbsOptions o;
    o.driver = GetParam();
    o.time_left = time_left;
    Start(o, 25, clock_rate > 1 ? "DOOR_CLOCK_RATE=" + std::to_string(clock_rate) : "");
    ReachMenu();
    screen_ = BigScreen();
    testing_support::WriteFile(dir + "/DOORALL.PCB", screen_);
    caller.Send("w");
  }
  // The caller reads again: everything up to the door's close.
  size_t ReadToTheEnd() {
    EXPECT_TRUE(caller.WaitClosed(20000)) << "the door's socket stayed open";
    return caller.raw().size();
  }
  // Waits until the node file says the node is idle: the call has ended (at most
  // 20 s).
  bool WaitIdleNode() {
    for (int waited = 0; waited < 20000; waited += 50) {
      if (Contains(NodeFileJson(), "\"Activity\": 0")) return true;
      usleep(50000);
    }
    return false;
  }
  void SysopKeyEndsTheCall(const std::string& key, int exit_code, const std::string& reason);
  std::string screen_;
};

// Five minutes of the door's clock are three seconds at rate 100: the node file
// says the call has ended while the caller still reads nothing.
TEST_P(HeldLineTest, ACallerWhoStopsReadingIsALostCarrier) {
  HoldTheDoor(100);
  EXPECT_TRUE(WaitIdleNode()) << "the held call did not end";
  const size_t got = ReadToTheEnd();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_LT(got, screen_.size()) << "the door printed on after the caller came back";
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Lost carrier")) << pane->Capture();
}

// The time limit acts while the door is held: a caller with two minutes left who
// stops reading ends "Usertime expired" at the limit, not "Lost carrier" at the
// five-minute bound. (Two minutes of the door's clock are 1.2 s at rate 100.)
TEST_P(HeldLineTest, AHeldCallEndsAtTheTimeLimit) {
  HoldTheDoor(100, 120);
  bool idle = false;
  for (int waited = 0; waited < 20000 && !idle; waited += 50) {
    idle = Contains(NodeFileJson(), "\"Activity\": 0");
    if (!idle) usleep(50000);
  }
  EXPECT_TRUE(idle) << "the held call did not end";
  ReadToTheEnd();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Usertime expired")) << pane->Capture();
  EXPECT_FALSE(Contains(pane->Capture(), "Lost carrier")) << pane->Capture();
}

// A caller who sent XOFF and then drops the line: the door finds the line gone
// in the wait and ends the call at once, instead of sending the rest of the big
// screen into nothing byte by byte.
TEST_P(HeldLineTest, ALineDroppedAfterAnXoffEndsTheCallAtOnce) {
  HoldTheDoor(1);
  ASSERT_TRUE(caller.WaitFor("Line 100 of")) << "the big screen did not come";
  caller.Send("\x13");
  usleep(300000);  // the XOFF taken while the door sends
  caller.Close();
  const auto dropped = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitExit(), 0);
  const auto took = std::chrono::steady_clock::now() - dropped;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Lost carrier")) << pane->Capture();
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 0")) << NodeFileJson();
}

// The sysop's key while the door is held: the call ends at once (the node file
// says so before the caller reads again), with the key's exit code and reason,
// and the rest of the screen is never printed.
void HeldLineTest::SysopKeyEndsTheCall(const std::string& key, int exit_code, const std::string& reason) {
  HoldTheDoor(1);
  // Held at the full line: the screen shows the welcome screen and draws no more.
  ASSERT_TRUE(pane->WaitFor("of a welcome screen", 10000)) << pane->Capture();
  ASSERT_TRUE(pane->WaitStill(300, 10000)) << "the door never stopped printing";
  pane->SendKeys(key);
  EXPECT_TRUE(WaitIdleNode()) << "the key did not end the held call";
  const size_t got = ReadToTheEnd();
  EXPECT_EQ(WaitExit(), exit_code);
  EXPECT_LT(got, screen_.size()) << "the key waited for the whole screen";
  EXPECT_TRUE(Contains(pane->Capture(), reason)) << pane->Capture();
}

TEST_P(HeldLineTest, AltXEndsAHeldCall) { SysopKeyEndsTheCall("M-x", 100, "\u25a0 Sysop exit."); }
TEST_P(HeldLineTest, AltHEndsAHeldCall) { SysopKeyEndsTheCall("M-h", 0, "\u25a0 Sysop hangup."); }

INSTANTIATE_TEST_SUITE_P(Drivers, HeldLineTest, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 1 ? "Fossil" : "Uart"; });

}  // namespace
}  // namespace e2e

}  // namespace vellomar
