// The node's timed events. When one is due the door carries out the part that
// concerns the caller on line (beeps for the sysop, a file for the caller, the
// modem off hook or on hook, a forced logoff); kinds that concern the BBS alone
// (resets, doors, the CD player) are only shown on the sysop's status line.
#include "supervision/event_schedule.h"

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/door_session.h"
#include "door/text_directory.h"
#include "output/file_display.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/cpu/machine.h"
#include "platform/dos/dos.h"
#include "supervision/event_file.h"

namespace vellomar {

namespace {

constexpr uint8_t kEventBorder = 4;  // red
constexpr int kBeepGapMs = 50;
constexpr int kBeepMs = 100;
constexpr int kBeepHz = 1000;
constexpr int64_t kMinutesOfADay = 24 * 60;

// A remote call whose carrier has dropped: the supervision's next look ends it.
bool CarrierGone() { return Config().ConnectSpeed() != 0 && !Drop().LocalOnly() && !CommCarrier(); }

// The count comes from the events file and may be anything up to 32767 (over
// an hour of beeping): the beeps give way to a key from the sysop or the caller
// that arrives while they sound, which stays for the door to read, and to a call
// that has ended. What was typed ahead before they began (a caller typing in a
// chat) does not silence them.
void Beep(int16_t count) {
  const size_t keys_before = pc::KeysWaiting();
  CommHoldWaiting();
  for (int n = 1; n <= count; ++n) {
    if (pc::KeysWaiting() > keys_before || CommHoldWaiting() > 0 || CarrierGone()) return;
    pc::Delay(kBeepGapMs);
    pc::Sound(kBeepHz);
    pc::Delay(kBeepMs);
    pc::NoSound();
  }
}

// Days from 1 March of year 0 of the date, by the proleptic Gregorian calendar.
int64_t DayNumber(int year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era;
}

}  // namespace

void RunEvent() {
  DoorSession& d = Door();
  SetBorderColour(kEventBorder);
  d.LastEvent = d.NextEvent;
  const EventSlot& e = d.LastEvent;
  const uint8_t t = e.type;
  if (t & kEventOffHook) CommSend(Config().OffHookCommand() + "\r");
  if (t & kEventHangUp) CommHangUp();
  if ((t & 0x09) == 0x09) {
    d.ForcedLogoff = true;  // the supervision shows the LOGOFF file and ends the call
  } else if (t & 0x08) {
    Beep(ToInt(e.argument));
  } else if ((t & 0x06) == 0x06) {
    if ((t & kEventWithCaller) && !(t & kEventWithoutCaller)) DisplayFile(CallerTextDir() + "\\" + e.argument);
  } else if (t & 0x04) {
    // The CD player, offline doors and files for a node without a caller are
    // the BBS's business; the border stays red.
  } else {
    SetBorderColour(0);
  }
}

void FindNextEvent() { FindNextEventAfter(TimeText()); }

void FindNextEventAfter(const std::string& from) {
  const std::string path = EventsFilePath();
  if (!pc::DosFileExists(path)) return;
  DoorSession& d = Door();
  const std::optional<std::string> line = ChooseEventLine(path, from, d.LastEvent.time);
  if (line) ParseEventLine(*line, &d.NextEvent);
}

void FindNextEventFromScratch(const std::string& from) {
  const std::string path = EventsFilePath();
  if (!pc::DosFileExists(path)) return;
  const std::optional<std::string> line = ChooseEventLine(path, from, "");
  if (!line) return;
  DoorSession& d = Door();
  ParseEventLine(*line, &d.NextEvent);
  // The event that ran last did so over a day ago: it holds no line back now.
  d.LastEvent.time = "xx:xx";
}

std::string MinuteText(int64_t minutes) {
  const int64_t of_day = ((minutes % kMinutesOfADay) + kMinutesOfADay) % kMinutesOfADay;
  return TwoDigits(static_cast<uint16_t>(of_day / 60)) + ":" + TwoDigits(static_cast<uint16_t>(of_day % 60)) + ":00";
}

int64_t ClockMinutes() {
  const pc::DateTime now = pc::GetDateTime();
  return DayNumber(now.year, now.month, now.day) * kMinutesOfADay + now.hour * 60 + now.minute;
}

int64_t EventMomentAfter(int64_t after, const std::string& time) {
  const int minute = time.size() == 5 ? EventMinuteOfDay(time) : -1;
  if (minute < 0) return -1;
  const int64_t day_start = after - ((after % kMinutesOfADay) + kMinutesOfADay) % kMinutesOfADay;
  int64_t moment = day_start + minute;
  if (moment <= after) moment += kMinutesOfADay;
  return moment;
}

}  // namespace vellomar
