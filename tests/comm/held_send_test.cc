// The wait of a send the line does not take: a caller who stops reading, or one
// who sent XOFF and never XON, holds a send at most the idle time-out's span (five
// minutes), after which the call ends as on a lost carrier; meanwhile the door's
// watch of the keyboard runs on every pass, and a line that takes the byte again
// in time ends the wait as before. On the virtual clock, through the UART driver.
#include "comm/held_send.h"

#include <functional>
#include <string>

#include "comm/fossil_driver.h"
#include "comm/uart_driver.h"
#include "tests/comm/comm_rig.h"

namespace vellomar {

namespace {

using comm_rig::CommTest;
using comm_rig::SerialPort;

constexpr uint64_t kMinuteMs = 60 * 1000;

// What the door's actions saw; the line-lost action ends the "call" by leaving the
// send's stack, as ShutDown would.
struct Seen {
  int watches = 0;
  int lost = 0;
  uint64_t lost_at_ms = 0;
};
Seen g_seen;
struct CallEnded {};

void CountWatch() { ++g_seen.watches; }
[[noreturn]] void LineLost() {
  ++g_seen.lost;
  g_seen.lost_at_ms = pc::Pc().clock().Millis();
  throw CallEnded{};
}

class HeldSendTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    InstallHardware({{1, 0x3F8, 4}}, true);
    com1 = Port(1);
    g_seen = Seen{};
    ResetHeldSends();
    SetHeldSendActions({CountWatch, LineLost});
    ASSERT_TRUE(UartOpen(1, 2400, 0, 0, 0, 8, 'N', 1));
  }
  void TearDown() override {
    SetHeldSendActions({});
    ResetHeldSends();
    CommTest::TearDown();
  }
  // Sends one byte; true when the line-lost action ended the call inside it.
  bool SendEndsTheCall(uint8_t b) { return EndsTheCall([b] { UartSendByte(b); }); }
  static bool EndsTheCall(const std::function<void()>& send) {
    try {
      send();
    } catch (const CallEnded&) {
      return true;
    }
    return false;
  }
  SerialPort com1;
};

// The caller stops reading (CTS off) or holds the line with XOFF; in the cases
// where the line comes back, it does so after `back_after_ms`.
TEST_F(HeldSendTest, ASendThatMovesNothingForFiveMinutesEndsTheCall) {
  struct Case {
    const char* what;
    bool xoff;                // XOFF instead of CTS off
    uint64_t back_after_ms;   // the caller reads again / sends XON
    bool ends;
  };
  const Case cases[] = {
      {"caller stops reading, back after 30 minutes", false, 30 * kMinuteMs, true},
      {"XOFF, XON after 30 minutes", true, 30 * kMinuteMs, true},
      {"caller stops reading, back after 4 minutes", false, 4 * kMinuteMs, false},
      {"XOFF, XON after 4 minutes 59", true, 5 * kMinuteMs - 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UartReset();
    *com1.caller = pc::MemoryWire::Side{};
    ASSERT_TRUE(UartOpen(1, 2400, 0, 0, 0, 8, 'N', 1));
    g_seen = Seen{};
    ResetHeldSends();
    UartSendByte('-');
    if (c.xoff) CallerSends(com1, "\x13");
    else com1.caller->accept_limit = 0;
    const uint64_t start = clock->Millis();
    CallerAfter(c.back_after_ms, [&] {
      if (c.xoff) com1.caller->Put("\x11");
      else com1.caller->accept_limit = SIZE_MAX;
    });
    EXPECT_EQ(SendEndsTheCall('A'), c.ends);
    if (c.ends) {
      EXPECT_EQ(g_seen.lost, 1);
      EXPECT_GE(g_seen.lost_at_ms, start + 5 * kMinuteMs);
      EXPECT_LT(g_seen.lost_at_ms, start + 5 * kMinuteMs + 2000);
      // The call is ending: the sends of its end wait no more (the bytes go as on
      // a lost carrier), and nothing ends it twice.
      const uint64_t before = clock->Millis();
      EXPECT_FALSE(SendEndsTheCall('B'));
      EXPECT_LT(clock->Millis(), before + 1000);
      EXPECT_EQ(g_seen.lost, 1);
    } else {
      EXPECT_EQ(g_seen.lost, 0);
      EXPECT_GE(clock->Millis(), start + c.back_after_ms);
      EXPECT_EQ(com1.caller->from_pc, "-A");
    }
    EXPECT_GT(g_seen.watches, 0) << "the keyboard is watched while the send waits";
  }
}

// Each byte's wait is its own: a line that takes a byte every four minutes is
// slow, not gone.
TEST_F(HeldSendTest, ALineThatMovesNowAndThenIsNotGone) {
  const uint64_t start = clock->Millis();
  for (int i = 0; i < 3; ++i) {
    com1.caller->accept_limit = 0;
    CallerAfter(4 * kMinuteMs, [&] { com1.caller->accept_limit = 1; });
    EXPECT_FALSE(SendEndsTheCall(static_cast<uint8_t>('a' + i)));
  }
  EXPECT_GE(clock->Millis(), start + 12 * kMinuteMs);
  EXPECT_EQ(g_seen.lost, 0);
  EXPECT_EQ(com1.caller->from_pc, "abc");
}

// A send the line takes at once does not wait, watch or read the clock's bound.
TEST_F(HeldSendTest, AFreeLineIsNotWatched) {
  for (char c : std::string("hello")) EXPECT_FALSE(SendEndsTheCall(static_cast<uint8_t>(c)));
  EXPECT_EQ(g_seen.watches, 0);
  EXPECT_EQ(com1.caller->from_pc, "hello");
}

// Through the FOSSIL driver: its transmit and its flush give way to the door's
// held send, which ends the call after five minutes of a line that takes nothing
// and watches the keys meanwhile; a line back in time ends the wait as before.
TEST_F(HeldSendTest, TheFossilDriversWaitsAreHeldSends) {
  struct Case {
    const char* what;
    bool flush;
    uint64_t back_after_ms;
    bool ends;
  };
  const Case cases[] = {
      {"send, back after 30 minutes", false, 30 * kMinuteMs, true},
      {"send, back after 4 minutes", false, 4 * kMinuteMs, false},
      {"flush, back after 30 minutes", true, 30 * kMinuteMs, true},
      {"flush, back after 4 minutes", true, 4 * kMinuteMs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *com1.caller = pc::MemoryWire::Side{};
    g_seen = Seen{};
    ResetHeldSends();
    FossilSendChar(1, '-');
    com1.caller->accept_limit = 0;
    const uint64_t start = clock->Millis();
    CallerAfter(c.back_after_ms, [&] { com1.caller->accept_limit = SIZE_MAX; });
    EXPECT_EQ(EndsTheCall([&] {
                if (c.flush) FossilFlushOutput(1);
                else FossilSendChar(1, 'A');
              }),
              c.ends);
    if (c.ends) {
      EXPECT_GE(g_seen.lost_at_ms, start + 5 * kMinuteMs);
      EXPECT_LT(g_seen.lost_at_ms, start + 5 * kMinuteMs + 2000);
      // Ending: a character the driver has no room for is dropped at once.
      const uint64_t before = clock->Millis();
      EXPECT_FALSE(EndsTheCall([] {
        FossilSendChar(1, 'B');
        FossilFlushOutput(1);
      }));
      EXPECT_LT(clock->Millis(), before + 100);
      EXPECT_EQ(g_seen.lost, 1);
    } else {
      EXPECT_EQ(g_seen.lost, 0);
      EXPECT_GE(clock->Millis(), start + c.back_after_ms);
      EXPECT_EQ(com1.caller->from_pc, c.flush ? "-" : "-A");
    }
    EXPECT_GT(g_seen.watches, 0);
  }
}

}  // namespace

}  // namespace vellomar
