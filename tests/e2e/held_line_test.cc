// A caller who stops reading while the door prints, through the real sample door
// on a TCP line with the sysop's screen in a terminal: the send that waits for
// the line ends the call as a lost carrier once it has moved nothing for five
// minutes (here on a sped-up clock), and the sysop's Alt-H and Alt-X act while it
// waits. Each runs on a node driven through the UART driver and one driven
// through the FOSSIL driver.
#include <sys/socket.h>
#include <unistd.h>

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
  void HoldTheDoor(int clock_rate) {
    // The caller's side takes little at a time.
    int small = 4096;
    setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    SampleBbsOptions o;
    o.driver = GetParam();
    o.time_left = 2147483647;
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
  void SysopKeyEndsTheCall(const std::string& key, int exit_code, const std::string& reason);
  std::string screen_;
};

// Five minutes of the door's clock are three seconds at rate 100.
TEST_P(HeldLineTest, ACallerWhoStopsReadingIsALostCarrier) {
  HoldTheDoor(100);
  sleep(8);  // more than five minutes of the door's clock
  const size_t got = ReadToTheEnd();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_LT(got, screen_.size()) << "the door printed on after the caller came back";
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Lost carrier")) << pane->Capture();
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 0")) << NodeFileJson();
}

// The sysop's key while the door is held: the call ends at once (the node file
// says so before the caller reads again), with the key's exit code and reason,
// and the rest of the screen is never printed.
void HeldLineTest::SysopKeyEndsTheCall(const std::string& key, int exit_code, const std::string& reason) {
  HoldTheDoor(1);
  usleep(500000);  // held at the full line
  pane->SendKeys(key);
  bool idle = false;
  for (int waited = 0; waited < 10000 && !idle; waited += 50) {
    idle = Contains(NodeFileJson(), "\"Activity\": 0");
    if (!idle) usleep(50000);
  }
  EXPECT_TRUE(idle) << "the key did not end the held call";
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
