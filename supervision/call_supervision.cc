// The call's supervision while the door waits for a key: the caller's time limit,
// the carrier, the node's timed events once a minute, the sysop's screen blanker
// and the incoming-call alert on a local logon. Nothing here runs on a timer; the
// input loops call in, and between calls they sleep until a check can change its
// answer (SupervisionIdleMs).
#include "supervision/call_supervision.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "comm/comm_port.h"
#include "comm/held_send.h"
#include "console/local_console.h"
#include "console/status_line.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/string_table.h"
#include "door/text_directory.h"
#include "output/file_display.h"
#include "output/output_pipeline.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/boot.h"
#include "platform/bios/video.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "supervision/event_schedule.h"

namespace vellomar {

namespace {

constexpr int32_t kWarnBelowSeconds = 180;
constexpr int16_t kTimeWarningEntry = 200;
constexpr uint8_t kIncomingCallPage = 16;
constexpr int kRingFlashes = 10;
constexpr int kRingToneHz = 100;
constexpr uint8_t kLockLights = 0x70;
// A ring is a line the modem raises for a second or two, never an input event:
// while the alert can act, the wait looks at it this often.
constexpr int kRingLookMs = 500;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool RingAlertCanAct() {
  return Drop().LocalOnly() && Config().RingAlertOn() && Config().ConnectSpeed() != 0;
}

// Flashes the border and the lock lights (with a tone when configured) up to ten
// times, the last flash being the one in which the sysop has pressed a key. The
// lock lights are given back as they were found.
void RingAlert() {
  DoorSession& d = Door();
  d.StatusPage = kIncomingCallPage;
  DrawStatusLine();
  const uint8_t lights_found = pc::KeyboardStatus() & kLockLights;
  if (Config().RingLights()) {
    for (int n = 1; n <= kRingFlashes; ++n) {
      SetBorderColour(n % 2 == 0 ? 255 : 0);
      if (Config().RingSound()) pc::Sound(kRingToneHz);
      switch (n % 3) {
        case 0:
          SetKeyboardLight(KeyboardLight::kNumLock, true);
          SetKeyboardLight(KeyboardLight::kScrollLock, false);
          break;
        case 1:
          SetKeyboardLight(KeyboardLight::kCapsLock, true);
          SetKeyboardLight(KeyboardLight::kNumLock, false);
          break;
        default:
          SetKeyboardLight(KeyboardLight::kScrollLock, true);
          SetKeyboardLight(KeyboardLight::kCapsLock, false);
          break;
      }
      const bool last = pc::KeyPressed();
      pc::NoSound();
      if (last) break;
    }
  }
  SetBorderColour(0);
  for (KeyboardLight light : {KeyboardLight::kCapsLock, KeyboardLight::kScrollLock, KeyboardLight::kNumLock})
    SetKeyboardLight(light, (lights_found & static_cast<uint8_t>(light)) != 0);
}

// The events due since the schedule last looked, each once and in their order,
// then the one that follows them; a forced logoff ends the call here.
//
// An event normally runs at its own minute. When the door was busy past that
// minute (printing for minutes, with no look at the clock), the event still runs,
// once, late: the sysop put a forced logoff or an off-hook before a BBS reset so
// that it happens, and an event left waiting for its minute to come round again
// would hold back every event after it. The events after it that the same busy
// stretch passed run in turn; however long the stretch, a day of the schedule at
// most, so that no line runs twice. The first look serves the time since the
// door's start (until the first event has run, the only event is the start
// value, the BBS reset at 00:00 that reads the file). A clock that was set back
// brings nothing back: only its current minute counts, and the events before it
// ran already.
void RunDueEvent() {
  constexpr int64_t kMinutesOfADay = 24 * 60;
  DoorSession& d = Door();
  const int64_t now = ClockMinutes();
  int64_t served = d.EventsLookedAt;
  if (served < 0) {
    const int64_t start = EventMomentAfter(now - kMinutesOfADay, Caller().DoorStartTime().substr(0, 5));
    served = start < 0 ? now - 1 : start - 1;
  }
  if (served >= now) served = now - 1;
  if (served < now - kMinutesOfADay) {
    // The clock jumped on by more than a day: every line of the last day is due,
    // those before the next event's time as well, so the choice starts again
    // from the beginning of that day, the one that ran last included.
    served = now - kMinutesOfADay;
    FindNextEventFromScratch(MinuteText(served));
  }
  // Events that come due while these run (beeps, a display waiting at a pause)
  // are the next look's: each look ends, however full the schedule.
  while (d.NextEvent.time != d.LastEvent.time) {
    const int64_t due_at = EventMomentAfter(served, d.NextEvent.time);
    if (due_at < 0 || due_at > now) break;
    RunEvent();
    // The next event follows this one, so that those whose minutes have passed
    // meanwhile come due in turn; while the clock is still at this event's
    // minute, that is the choice from the clock.
    if (ShortTimeText() == d.LastEvent.time) {
      FindNextEvent();
    } else {
      FindNextEventAfter(d.LastEvent.time + ":00");
    }
    DrawStatusLine();
    if (d.ForcedLogoff) {
      DisplayFile(CallerTextDir() + "\\LOGOFF");
      ShutDown(0, "Forced logoff", true);
    }
    served = due_at;
  }
  d.EventsLookedAt = now;
}

int32_t TimeLeftNow() {
  const int64_t elapsed = ElapsedSeconds(Caller().DoorStartTime(), TimeText());
  return ClampToInt32(int64_t{Door().TimeAllowance} - elapsed);
}

// What the door did inside the pass that has just run (an event that hung up, a
// display whose pause took a key, bytes the caller typed meanwhile) may already
// have changed a check's answer, and nothing would wake the wait for it: the
// carrier gone, a key in the buffer, a byte from the caller waiting. (Time the
// sysop adds or takes is checked at once by the key itself.)
bool AnswerChangedInThePass() {
  if (Config().ConnectSpeed() != 0 && !Drop().LocalOnly() && !CommCarrier()) return true;
  if (pc::KeyPressed()) return true;
  return !Drop().LocalOnly() && CommCharWaiting() && CommCarrier();
}

}  // namespace

void CheckTimeLeft() {
  DoorSession& d = Door();
  d.TimeWatched = true;
  const int32_t left = TimeLeftNow();
  Caller().SetTimeLeft(left);
  if (left < 1) {
    DisplayFileRaw(CallerTextDir() + "\\NOTIME");
    // A line the other BBS keeps is left to it: its own log-off runs.
    ShutDown(0, "Usertime expired", !Door().LineKeptByBbs);
  }
  if (left < kWarnBelowSeconds && !d.TimeWarned) {
    // Marked first: the warning's lines may pause for a full page, and that pause
    // waits for a key, which comes back here.
    d.TimeWarned = true;
    PrintLine("");
    PrintLine(GetString(kTimeWarningEntry));
    Print(" ");
  }
}

void EndHeldCallWhenDue() {
  DoorSession& d = Door();
  if (ShutDownBegun() || !d.TimeWatched) return;
  const int32_t left = TimeLeftNow();
  const EventSlot& next = d.NextEvent;
  const bool logoff_due = (next.type & 0x09) == 0x09 && next.time == ShortTimeText() && next.time != d.LastEvent.time;
  if (left >= 1 && !d.ForcedLogoff && !logoff_due) return;
  // The call ends: what is sent from here on waits no more for the caller.
  EndHeldSends();
  if (left < 1) {
    Caller().SetTimeLeft(left);
    DisplayFileRaw(CallerTextDir() + "\\NOTIME");
    ShutDown(0, "Usertime expired", true);
  }
  d.ForcedLogoff = true;
  if (logoff_due) d.LastEvent = next;
  d.PagingOn = false;  // no page pause waits for a caller who does not read
  DisplayFile(CallerTextDir() + "\\LOGOFF");
  ShutDown(0, "Forced logoff", true);
}

bool IdleCheck() {
  DoorSession& d = Door();
  const bool key_waiting = pc::KeyPressed();

  if (Config().ConnectSpeed() != 0 && !CommCarrier() && !Drop().LocalOnly()) ShutDown(0, "Lost carrier", true);
  // The BBS's hang-up signal ends a call that watches no line too (a local
  // logon beside a wire that is attached but not used).
  if (pc::LineTakenBySignal()) ShutDown(0, "Lost carrier", true);

  const int minute = pc::GetDateTime().minute;
  if (minute != d.LastMinute) {
    RunDueEvent();
    d.LastMinute = static_cast<uint16_t>(minute);
  }

  if (Config().BlankerOn() && ElapsedSeconds(d.LastKeyTime, TimeText()) > Config().BlankDelay()) {
    d.ScreenBlanked = true;
    ScreenOff();
  }

  if (Drop().LocalOnly() && CommRing() && Config().RingAlertOn()) RingAlert();

  if (key_waiting) {
    d.LastKeyTime = TimeText();
    if (d.ScreenBlanked) {
      ScreenOn();
      d.ScreenBlanked = false;
    }
  }
  return key_waiting;
}

int SupervisionIdleMs() {
  if (AnswerChangedInThePass()) return 0;
  // Every check counts whole minutes of the clock (idle count, time left, events,
  // blanker), so none can change its answer before the next minute begins.
  const pc::DateTime now = pc::GetDateTime();
  int ms = 60000 - (now.second * 1000 + now.hundredths * 10);
  if (RingAlertCanAct()) ms = std::min(ms, kRingLookMs);
  return std::max(ms, 1);
}

void ScreenOff() {
  pc::Registers r;
  r.ax = 0x1201;
  r.bx = 0x36;
  pc::Intr(0x10, &r);
}

void ScreenOn() {
  pc::Registers r;
  r.ax = 0x1200;
  r.bx = 0x36;
  pc::Intr(0x10, &r);
}

void SetKeyboardLight(KeyboardLight light, bool on) {
  const uint8_t bit = static_cast<uint8_t>(light);
  const uint8_t status = pc::KeyboardStatus();
  pc::SetKeyboardStatus(on ? status | bit : status & ~bit);
}

}  // namespace vellomar
