// The input wait and the two key readers.
#include "console/key_readers.h"

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/machine.h"
#include "supervision/call_supervision.h"

namespace {

constexpr int kIdleMinutes = 5;

// Milliseconds to the next minute of the clock: the soonest moment the idle count,
// the time checks and the events can change their answer.
int MillisToNextMinute(const pc::DateTime& t) { return 60000 - (t.second * 1000 + t.hundredths * 10); }

}  // namespace

uint8_t WaitKey() {
  DoorSession& d = Door();
  int idle_count = 0;
  int minute = 0;
  for (;;) {
    const pc::DateTime now = pc::GetDateTime();
    if (now.minute != minute) {
      ++idle_count;
      minute = now.minute;
      if (idle_count > kIdleMinutes) ShutDown(0, "User timeout", true);
    }
    CheckTimeLeft();
    if (CommCharWaiting() && CommCarrier()) {
      d.KeySource = 2;
      return static_cast<uint8_t>(CommReadChar());
    }
    if (IdleCheck()) {
      d.KeySource = 1;
      return pc::ReadKey();
    }
    pc::IdleFor(MillisToNextMinute(pc::GetDateTime()));
  }
}

uint8_t GetKey() {
  DoorSession& d = Door();
  d.LineCounter = 1;
  d.ArrowUp = d.ArrowDown = d.ArrowLeft = d.ArrowRight = false;
  uint8_t c = WaitKey();
  if (d.KeySource == 2 && c == 27) {
    if (WaitKey() == '[') {
      uint8_t e = WaitKey();
      d.ArrowUp = e == 'A';
      d.ArrowDown = e == 'B';
      d.ArrowLeft = e == 'D';
      d.ArrowRight = e == 'C';
    }
    c = 0;
  } else if (d.KeySource == 1 && c == 0) {
    uint8_t scan = pc::ReadKey();
    c = scan >= 1 && scan <= 30 ? scan : 0;
  }
  if (c == 27 || c == 7) c = 0;
  return c;
}

uint8_t ChatGetKey() {
  Door().LineCounter = 1;
  uint8_t c = WaitKey();
  if (Door().KeySource == 1 && c == 0) return pc::ReadKey() == 59 ? 27 : 0;
  return c;
}
