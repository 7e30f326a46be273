// What the key waits tell the sysop's monitor (platform/cpu/seat_status.h):
// at a prompt while a wait lasts, with the node's line and speed; showing text once
// a key came, which starts the idle time again; in chat while a chat's wait runs.
#include "console/seat_report.h"

#include <gtest/gtest.h>

#include "console/key_readers.h"
#include "door/door_session.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/seat_status.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

using waiting_door::WaitingDoorTest;

class SeatReportTest : public WaitingDoorTest {
 protected:
  void TearDown() override {
    pc::SetSeatStatus(pc::SeatStatus{});
    WaitingDoorTest::TearDown();
  }
  // The status as it stood in the middle of the wait of `read` (its second look
  // at the keyboard, where a key is then typed), and after it.
  struct Seen {
    pc::SeatStatus during, after;
    uint64_t changes_during = 0, changes_after = 0;
  };
  Seen During(uint8_t (*read)()) {
    Seen seen;
    keys->OnLook(2, [&](pc::KeyboardState* k) {
      seen.during = pc::CurrentSeatStatus();
      seen.changes_during = pc::SeatStatusChanges();
      k->buffer.push_back(0x1E61);  // 'a'
    });
    EXPECT_EQ(read(), 'a');
    seen.after = pc::CurrentSeatStatus();
    seen.changes_after = pc::SeatStatusChanges();
    return seen;
  }
};

TEST_F(SeatReportTest, AKeyWaitIsAPromptAndAKeyEndsIt) {
  const struct {
    const char* what;
    bool remote, in_chat;
    uint8_t (*read)();
    pc::SeatStatus during;
  } cases[] = {
      {"a local logon at GetKey", false, false, GetKey, {pc::SeatActivity::kAtPrompt, true, false, 0}},
      {"a caller on the line", true, false, GetKey, {pc::SeatActivity::kAtPrompt, false, true, 2400}},
      {"the chat's key reader", false, true, ChatGetKey, {pc::SeatActivity::kInChat, true, false, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorSession();
    pc::Keyboard() = pc::KeyboardState{};
    StartCall();
    if (c.remote) RemoteCaller(2);
    Door().InChat = c.in_chat;
    const Seen seen = During(c.read);
    EXPECT_EQ(seen.during, c.during);
    pc::SeatStatus after = c.during;
    after.activity = c.in_chat ? pc::SeatActivity::kInChat : pc::SeatActivity::kDisplaying;
    EXPECT_EQ(seen.after, after);
    EXPECT_GT(seen.changes_after, seen.changes_during) << "the key came: the idle time starts again";
    EXPECT_EQ(pc::SeatIdleSeconds(), 0);
    Door().InChat = false;
  }
}

TEST_F(SeatReportTest, AChatIsShownFromItsStartToItsEnd) {
  ReportChat(true);
  EXPECT_EQ(pc::CurrentSeatStatus().activity, pc::SeatActivity::kInChat);
  EXPECT_TRUE(pc::CurrentSeatStatus().local);
  ReportChat(false);
  EXPECT_EQ(pc::CurrentSeatStatus().activity, pc::SeatActivity::kDisplaying);
}

}  // namespace

}  // namespace vellomar
