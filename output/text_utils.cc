#include "output/text_utils.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "platform/cpu/machine.h"

namespace vellomar {

namespace {

constexpr size_t kMaxText = 255;
constexpr int32_t kNeverMet = 2147483647;

// Width arguments beyond a text's 255 characters are held at 255; negative ones at 0.
size_t FieldWidth(int width) {
  if (width < 0) return 0;
  return static_cast<size_t>(width) > kMaxText ? kMaxText : static_cast<size_t>(width);
}

std::string RightAlign(std::string digits, int width) {
  size_t w = FieldWidth(width);
  if (digits.size() < w) digits.insert(0, w - digits.size(), ' ');
  return digits;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two decimal digits at `at` as a number no larger than `max`; -1 otherwise.
int ClockPart(const std::string& text, size_t at, int max) {
  if (text.size() < at + 2) return -1;
  char hi = text[at], lo = text[at + 1];
  if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return -1;
  int value = (hi - '0') * 10 + (lo - '0');
  return value <= max ? value : -1;
}

bool IsClockTime(const std::string& text) { return ClockPart(text, 0, 23) >= 0 && ClockPart(text, 3, 59) >= 0; }

// Characters `from` (0-based) for `count` of the text, as far as it has them.
std::string Part(const std::string& text, size_t from, size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

// A walk between clock times meets its end within a day's minutes.
constexpr int32_t kMinutesOfADay = 24 * 60;

}  // namespace

std::string UpperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string PadCut(const std::string& text, int width, bool pad) {
  size_t w = FieldWidth(width);
  std::string out = text.size() > w ? text.substr(0, w) : text;
  if (pad && out.size() < w) out.append(w - out.size(), ' ');
  return out;
}

std::string WordAt(const std::string& text, int n) {
  // Positions are 1-based as the BBS's own configuration readers count them.
  const size_t len = text.size() > kMaxText ? kMaxText : text.size();
  auto at = [&](size_t p) { return text[p - 1]; };
  size_t pos = 1;
  while (pos < len && at(pos) == ' ') ++pos;
  int skips = n > 255 ? 254 : n - 1;
  for (int i = 0; i < skips && pos <= len; ++i) {
    ++pos;
    while (pos < len && at(pos) != ' ') ++pos;
    ++pos;
    while (pos < len && at(pos) == ' ') ++pos;
  }
  if (pos > len) return "";
  size_t end = pos;
  while (end < len && at(end + 1) != ' ') ++end;
  return text.substr(pos - 1, end - pos + 1);
}

int16_t ToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i >= text.size()) return 0;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return 0;
    value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
  }
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

std::string IntToText(int16_t value, int width) { return RightAlign(std::to_string(value), width); }

std::string LongToText(int32_t value, int width) { return RightAlign(std::to_string(value), width); }

std::string TwoDigits(uint16_t value) {
  std::string digits = std::to_string(value);
  return value < 10 ? "0" + digits : digits;
}

std::string RealToText(double value, int width) {
  // Byte counts out of a damaged record may be anything; they never print as more
  // than a text holds.
  if (!std::isfinite(value)) return RightAlign("0", width);
  double whole = std::round(value);
  if (whole == 0) whole = 0;  // no "-0"
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  std::string digits = buffer;
  if (digits.size() > kMaxText) digits.resize(kMaxText);
  return RightAlign(digits, width);
}

int32_t ElapsedSeconds(const std::string& from, const std::string& to) {
  if (to.size() != 8) return kNeverMet;
  // A second time that is no clock time counts as never met.
  if (!IsClockTime(to)) return kNeverMet;
  // Between two clock times the walk is the forward count of minutes, worked out
  // at once: the time check asks on every pass of the input wait, and the walk
  // grows with the call. Only the very first text of the walk is the first time's
  // own (its separators, the second time's seconds); when that is not already the
  // second time, equal minutes take the whole day round.
  if (IsClockTime(from)) {
    if (Part(from, 0, 6) == to.substr(0, 6)) return 0;
    const int start = ClockPart(from, 0, 23) * 60 + ClockPart(from, 3, 59);
    const int end = ClockPart(to, 0, 23) * 60 + ClockPart(to, 3, 59);
    const int steps = (end - start + kMinutesOfADay) % kMinutesOfADay;
    return (steps == 0 ? kMinutesOfADay : steps) * 60;
  }
  // The walk from any first time, however damaged, takes its next step from the
  // two-character hour and minute fields only, so it passes through a bounded set
  // of texts: once one comes round again it will never meet `to`. A walk from a
  // clock time ends within a day's minutes, so only a longer one is watched.
  std::string walk = Part(from, 0, 6) + to.substr(6, 2);
  std::unordered_set<std::string> seen;
  int32_t steps = 0;
  while (walk != to) {
    if (steps >= kMinutesOfADay && !seen.insert(walk).second) return kNeverMet;
    int hour = ToInt(Part(walk, 0, 2));
    int minute = ToInt(Part(walk, 3, 2)) + 1;
    ++steps;
    if (hour == 23 && minute > 59) {
      hour = 0;
      minute = 0;
    } else if (minute > 59) {
      minute = 0;
      ++hour;
    }
    walk = TwoDigits(static_cast<uint16_t>(hour)) + to[2] + TwoDigits(static_cast<uint16_t>(minute)) + to.substr(5, 3);
  }
  return steps * 60;
}

std::string TimeText() {
  pc::DateTime now = pc::GetDateTime();
  return TwoDigits(static_cast<uint16_t>(now.hour)) + ":" + TwoDigits(static_cast<uint16_t>(now.minute)) + ":" +
         TwoDigits(static_cast<uint16_t>(now.second));
}

std::string ShortTimeText() {
  pc::DateTime now = pc::GetDateTime();
  return TwoDigits(static_cast<uint16_t>(now.hour)) + ":" + TwoDigits(static_cast<uint16_t>(now.minute));
}

std::string DateText() {
  pc::DateTime now = pc::GetDateTime();
  int year = now.year < 2000 ? now.year - 1900 : now.year - 2000;
  if (year < 0) year = 0;
  return TwoDigits(static_cast<uint16_t>(now.month)) + "-" + TwoDigits(static_cast<uint16_t>(now.day)) + "-" +
         TwoDigits(static_cast<uint16_t>(year));
}

}  // namespace vellomar
