/*
 * Builds each report afresh from the door state and configuration and hands it over whole; nothing
 * is kept here between calls.
 */
#include "console/seat_report.h"

#include <algorithm>
#include <cstdint>

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "platform/cpu/seat_status.h"

namespace vellomar {
namespace {

void Report(pc::SeatActivity activity) {
  pc::SeatStatus s;
  s.activity = Door().InChat ? pc::SeatActivity::kInChat : activity;
  // A configured speed of 0 is a local logon (no port at all).
  s.local = Drop().LocalOnly() || Config().ConnectSpeed() == 0;
  // A negative speed becomes 0; cast unclamped, -1 would turn into 4294967295.
  s.speed = static_cast<uint32_t>(std::max<int32_t>(Config().ConnectSpeed(), 0));
  s.carrier = !s.local && CommCarrier();
  pc::SetSeatStatus(s);
}

}  // namespace

void ReportWaiting() { Report(pc::SeatActivity::kAtPrompt); }

void ReportWaitOver(bool key_came) {
  if (key_came) pc::NoteSeatInput();
  Report(pc::SeatActivity::kDisplaying);
}

// For false to take effect InChat must already be clear, since Report puts a running chat first.
void ReportChat(bool in_chat) { Report(in_chat ? pc::SeatActivity::kInChat : pc::SeatActivity::kDisplaying); }

}  // namespace vellomar
