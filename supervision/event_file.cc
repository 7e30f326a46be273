// Reading the node's events file. The BBS on another node may rewrite the file at
// any moment while this door runs, so the choice of the next event is made from
// one reading: the chosen line's text is kept as it was read, and the event is
// made from that text, never from a second look at "the same line number" of what
// may by then be a different file.
#include "supervision/event_file.h"

#include "door/fatal_error.h"
#include "output/text_utils.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

namespace {

constexpr int kMinutesOfADay = 24 * 60;
constexpr int32_t kNoCandidate = 2147483647;
constexpr size_t kArgumentWidth = 30;
constexpr size_t kTimeWidth = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The caller bits are carried from one keyword of a line to the next.
uint8_t ForACallerOnLine(uint8_t carried) {
  return static_cast<uint8_t>((carried | kEventWithCaller) & ~kEventWithoutCaller);
}
uint8_t ForNoCaller(uint8_t carried) {
  return static_cast<uint8_t>((carried | kEventWithoutCaller) & ~kEventWithCaller);
}

}  // namespace

std::string EventsFilePath() { return Config().DataDir() + "\\EVENTS." + std::to_string(Drop().DropNode()); }

bool IsEventTime(const std::string& word) {
  if (word.size() != kTimeWidth || word[2] != ':') return false;
  for (size_t i : {0, 1, 3, 4})
    if (!IsDigit(word[i])) return false;
  const int hour = (word[0] - '0') * 10 + (word[1] - '0');
  const int minute = (word[3] - '0') * 10 + (word[4] - '0');
  return hour <= 23 && minute <= 59;
}

int EventMinuteOfDay(const std::string& time) {
  const std::string hhmm = time.substr(0, kTimeWidth);
  if (!IsEventTime(hhmm)) return -1;
  return ((hhmm[0] - '0') * 10 + (hhmm[1] - '0')) * 60 + (hhmm[3] - '0') * 10 + (hhmm[4] - '0');
}

// The forward count of whole minutes that ElapsedSeconds(from, time + ":59")
// walks step by step, worked out at once: a node's file may hold thousands of
// lines, and each would otherwise take up to a day's walk.
int32_t EventDistance(const std::string& from, const std::string& time) {
  const int start = EventMinuteOfDay(from);
  const int end = time.size() == kTimeWidth ? EventMinuteOfDay(time) : -1;
  if (start < 0 || end < 0) return -1;
  return ((end - start + kMinutesOfADay) % kMinutesOfADay) * 60;
}

std::optional<std::string> ChooseEventLine(const std::string& dos_path, const std::string& from,
                                           const std::string& last_time) {
  pc::TextFile file;
  int r = file.OpenRead(dos_path);
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "opening");
  const std::string from_minute = from.substr(0, kTimeWidth);
  int32_t best = kNoCandidate;
  std::optional<std::string> candidate;
  while (!file.Eof()) {
    std::string line;
    r = file.ReadLine(&line);
    if (r != pc::kDosOk) FatalIoError(r, dos_path, "reading");
    if (line.empty() || line[0] == ';') continue;
    // The time is the first word, wherever the line's blanks put it; a word that
    // is no clock time could never come due, and as the next event it would
    // hold back every event after it.
    const std::string time = WordAt(line, 1);
    if (!IsEventTime(time) || time == last_time || time == from_minute) continue;
    const int32_t distance = EventDistance(from, time);
    if (distance < 0) continue;  // `from` is no clock time: nothing can be placed after it
    if (distance <= best) {
      best = distance;
      candidate = line;
    }
  }
  r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "closing");
  return candidate;
}

void ParseEventLine(const std::string& line, EventSlot* slot) {
  slot->time = PadCut(WordAt(line, 1), kTimeWidth, false);
  // The type comes from this line's keywords alone: a line without one is an
  // event with nothing to do, not a copy of the previous event's kind.
  slot->type = 0;
  uint8_t carried = 0;
  const std::string argument = PadCut(WordAt(line, 3), kArgumentWidth, false);
  for (int k = 2; k <= 255; ++k) {
    const std::string word = UpperCase(WordAt(line, k));
    if (word.empty()) break;
    if (word == "RESET") {
      carried = kEventWithoutCaller;
      slot->type = static_cast<uint8_t>(carried + 1);
    } else if (word == "OFFHOOK") {
      slot->type = static_cast<uint8_t>(carried + kEventOffHook);
    } else if (word == "LOGOFF") {
      carried = ForACallerOnLine(carried);
      slot->type = static_cast<uint8_t>(carried + 9);
    } else if (word == "ONHOOK") {
      slot->type = static_cast<uint8_t>(carried + kEventHangUp);
    } else if (word == "RUNDOOR") {
      carried = ForACallerOnLine(carried);
      slot->type = static_cast<uint8_t>(carried + 3);
      slot->argument = argument;
    } else if (word == "RUN") {
      carried = ForNoCaller(carried);
      slot->type = static_cast<uint8_t>(carried + 7);
      slot->argument = argument;
    } else if (word == "TYPE") {
      carried = ForACallerOnLine(carried);
      slot->type = static_cast<uint8_t>(carried + 6);
      slot->argument = argument;
    } else if (word == "CDPLAY") {
      slot->type = static_cast<uint8_t>(carried + 4);
      slot->argument = argument;
    } else if (word == "CDSTOP") {
      slot->type = static_cast<uint8_t>(carried + 5);
    } else if (word == "BEEP") {
      slot->type = static_cast<uint8_t>(carried + 8);
      slot->argument = argument;
    }
  }
}

}  // namespace vellomar
