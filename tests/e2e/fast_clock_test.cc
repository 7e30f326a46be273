// The sample door with its PC clock sped up (DOOR_CLOCK_RATE), a TCP caller and
// the sysop's real terminal (tmux): the door's own time runs fast, the line's does
// not. An arrow key's sequence that comes in pieces is still an arrow key, an
// ONHOOK event's hang-up ends the call at once, not a minute of the clock later,
// and a BEEP event sounds though the caller typed ahead.
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Near midnight a start noted minutes ahead would fall on the next day.
bool NearMidnight() {
  const std::string now = TimeFromNow(0, true);
  return now >= "23:54" || now < "00:06";
}

// The caller's drop record with the door's start noted three minutes ahead, so
// that the door's first look at the events runs the BBS reset that reads EVENTS.1
// and nothing older.
std::string DropStartingInThreeMinutes() {
  return R"({"Handle": "Caller", "Location": "Home Town", "Password": "SECRET", "PageLength": 24,
      "TimeLeft": 2000000000, "Security": 50, "ConfAccess": "A1", "Language": 1, "DoorStartTime": ")" +
         TimeFromNow(3, false) + R"(", "Graphics": "ANS", "DropNode": 1, "StatusLineOn": true})";
}

class FastClockTest : public SampleDoorTest {
 protected:
  // As Start, with the caller's drop record from `drop_json` when given.
  void StartWith(const std::string& env, const std::string& drop_json = "") {
    SampleBbsOptions o;
    o.time_left = 2000000000;
    MakeSampleBbs(dir, o);
    if (!drop_json.empty()) testing_support::WriteBbsFile("drop", drop_json, dir + "/KOLDOOR.1");
    pane = std::make_unique<testing_support::TmuxPane>(80, 25);
    const std::string command = "cd '" + dir + "' && KOLTAN='" + dir + "' DOOR_COM1=tcp:127.0.0.1:" +
                                std::to_string(listener.port) + " DOOR_CONSOLE=tty " + env + " '" +
                                SAMPLEDOOR_BINARY + "' 1; echo $? > '" + dir + "/exit-code'";
    ASSERT_TRUE(pane->Start(command));
    ASSERT_TRUE(caller.Accept(listener, 10000)) << pane->Capture();
  }
};

// A hundred times as fast, the second the door gives the rest of a sequence would
// be 10 ms: the caller's "[A" coming 300 ms after its Esc would be typed text.
TEST_F(FastClockTest, AnArrowKeyInPiecesIsStillAnArrowKey) {
  StartWith("DOOR_CLOCK_RATE=100");
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  caller.Send("[A");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  caller.Send("Bob\r");
  ASSERT_TRUE(caller.WaitFor("Hello, ")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("!")) << caller.Plain();
  EXPECT_TRUE(Contains(caller.Plain(), "Hello, Bob!")) << caller.Plain();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// The door's start is noted three minutes ahead; the ONHOOK comes two minutes of the clock after the start (12 s or less at ten times the
// speed). The hang-up closes the caller's connection; "Lost carrier" follows
// after the modem's second with DTR low, not at the next minute (5 s later).
TEST_F(FastClockTest, AnOnhookEventsHangUpEndsTheCallAtOnce) {
  if (NearMidnight()) GTEST_SKIP() << "too near midnight for the noted start";
  const std::string drop = DropStartingInThreeMinutes();
  MakeSampleBbs(dir);
  testing_support::WriteFile(dir + "/EVENTS.1", TimeFromNow(2, true) + " ONHOOK\r\n");
  // (MakeSampleBbs runs again in StartWith; the events file stays.)
  StartWith("DOOR_CLOCK_RATE=10", drop);
  ReachMenu();
  ASSERT_TRUE(caller.WaitClosed(15000)) << "no hang-up came";
  const auto closed = std::chrono::steady_clock::now();
  const int code = WaitExit();
  const auto took = std::chrono::steady_clock::now() - closed;
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(pane->WaitFor("\u25a0 Lost carrier", 5000)) << pane->Capture();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
}

// A BEEP event that comes due while the caller has typed ahead in the line chat:
// the sysop is typing a file name for Alt-V across the event's minute, the
// caller's bytes wait meanwhile, and the beep that runs when the chat looks again
// still sounds (the sysop's terminal rings its bell), the typed bytes shown after.
TEST_F(FastClockTest, ABeepEventSoundsThoughTheCallerTypedAhead) {
  if (NearMidnight()) GTEST_SKIP() << "too near midnight for the noted start";
  const std::string drop = DropStartingInThreeMinutes();
  // The events file is there before the door's first look at it.
  MakeSampleBbs(dir);
  testing_support::WriteFile(dir + "/EVENTS.1", TimeFromNow(2, true) + " BEEP 5\r\n");
  const auto started = std::chrono::steady_clock::now();
  StartWith("DOOR_CLOCK_RATE=10", drop);
  ReachMenu();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain();
  pane->SendKeys("M-v");
  ASSERT_TRUE(pane->WaitFor("Enter local filename to view:", 5000)) << pane->Capture();
  ASSERT_FALSE(pane->BellRang()) << "a bell before the event";
  caller.Send("abcdef");
  // The event's minute comes 12 s after the start at the latest.
  std::this_thread::sleep_until(started + std::chrono::seconds(13));
  pane->SendKeys("-l '" + dir + "/NEWS.PCB'");
  pane->SendKeys("Enter");
  ASSERT_TRUE(caller.WaitFor("NEWS LINE TWO", 5000)) << caller.Plain();
  ASSERT_TRUE(pane->WaitFor("cdef", 5000)) << pane->Capture();
  bool rang = false;
  for (int i = 0; i < 100 && !rang; ++i) {
    rang = pane->BellRang();
    if (!rang) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(rang) << "the beep did not sound";
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
