// Waits that are about the caller's line keep their real length when the PC's
// clock runs fast (DOOR_CLOCK_RATE): the rest of a caller's cursor sequence may
// take its second of the host's time, and the modem's hang-up pause lasts as long
// as the modem needs, while the door's own time-outs run on the fast clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/comm_port.h"
#include "console/key_readers.h"
#include "door/door_session.h"
#include "platform/cpu/machine.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

constexpr int kRate = 100;

// A test clock standing for a host clock run kRate times as fast.
class FastVirtualClock : public pc::VirtualClock {
 public:
  int rate() const override { return kRate; }
};

class LineWaitsTest : public waiting_door::WaitingDoorTest {
 protected:
  std::unique_ptr<pc::VirtualClock> MakeClock() override { return std::make_unique<FastVirtualClock>(); }

  // Puts `bytes` on the caller's side at the first look `ms` of the PC's clock on.
  void CallerSendsAfter(uint64_t ms, const std::string& bytes) {
    const uint64_t at = clock->Millis() + ms;
    for (int n = 1; n <= 2000; ++n)
      keys->OnLook(n, [this, at, bytes, sent = std::make_shared<bool>(false)](pc::KeyboardState*) {
        if (!*sent && clock->Millis() >= at) {
          *sent = true;
          caller->Put(bytes);
        }
      });
  }
};

TEST_F(LineWaitsTest, TheRestOfACursorSequenceMayTakeItsRealSecond) {
  RemoteCaller();
  // Half a second of the host's time after the Esc: fifty seconds of the fast clock.
  caller->Put("\x1b");
  CallerSendsAfter(500 * kRate, "[A");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(Door().ArrowUp) << "the sequence was taken for plain keys";
  EXPECT_FALSE(CommCharWaiting());
  // A sequence cut short ends after about a second of the host's time.
  caller->Put("\x1b[");
  const uint64_t start = clock->Millis();
  EXPECT_EQ(GetKey(), 0);
  EXPECT_GE(clock->Millis() - start, 1000u * kRate);
  EXPECT_LE(clock->Millis() - start, 1000u * kRate + 20);
}

TEST_F(LineWaitsTest, TheModemsHangUpPauseKeepsItsRealLength) {
  struct Case {
    const char* name;
    uint8_t driver;
    uint64_t dtr_low_ms;  // of the host's time
  } cases[] = {{"UART", 2, 1000}, {"FOSSIL", 1, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RemoteCaller(c.driver);
    // The modem drops the carrier when DTR goes low.
    uint64_t low_at = 0, high_at = 0;
    for (int n = 1; n <= 2000; ++n)
      keys->OnLook(n, [&](pc::KeyboardState*) {
        if (!caller->dtr && low_at == 0) {
          low_at = clock->Millis();
          caller->carrier = false;
        }
      });
    const uint64_t start = clock->Millis();
    CommHangUp();
    high_at = clock->Millis();
    EXPECT_TRUE(caller->dtr);
    EXPECT_EQ(caller->dtr_drops, 1);
    EXPECT_GE(high_at - start, c.dtr_low_ms * kRate);
    EXPECT_LE(high_at - start, c.dtr_low_ms * kRate + 50);
  }
}

}  // namespace

}  // namespace vellomar
