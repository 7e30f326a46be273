// ElapsedSeconds against the minute-by-minute walk it stands for: the walk is kept
// here as the reference, and the answer must be the walk's for every minute of the
// day and for texts that are no clock times, however long the call has lasted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "output/text_utils.h"

namespace vellomar {

namespace {

constexpr int32_t kNeverMet = 2147483647;

bool ClockPartOk(const std::string& t, size_t at, int max) {
  if (t.size() < at + 2 || t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9') return false;
  return (t[at] - '0') * 10 + (t[at + 1] - '0') <= max;
}

// The walk: from the first time's hour and minute fields one minute at a time,
// each step written out in the second time's separators and seconds, until the
// text is the second time; a walk that comes round to a text it passed never meets it.
int32_t WalkedSeconds(const std::string& from, const std::string& to) {
  if (to.size() != 8 || !ClockPartOk(to, 0, 23) || !ClockPartOk(to, 3, 59)) return kNeverMet;
  auto part = [](const std::string& t, size_t at, size_t n) { return at < t.size() ? t.substr(at, n) : ""; };
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string walk = part(from, 0, 6) + to.substr(6, 2);
  std::unordered_set<std::string> seen;
  int32_t steps = 0;
  while (walk != to) {
    if (steps >= 24 * 60 && !seen.insert(walk).second) return kNeverMet;
    int hour = ToInt(part(walk, 0, 2));
    int minute = ToInt(part(walk, 3, 2)) + 1;
    ++steps;
    if (hour == 23 && minute > 59) {
      hour = 0;
      minute = 0;
    } else if (minute > 59) {
      minute = 0;
      ++hour;
    }
    walk = two(static_cast<uint16_t>(hour)) + to[2] + two(static_cast<uint16_t>(minute)) + to.substr(5, 3);
  }
  return steps * 60;
}

std::string Clock(int minute_of_day, int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", minute_of_day / 60, minute_of_day % 60, second);
  return text;
}

// Times on either side: a few clock times, and texts that are none (damaged
// fields, other separators, short and long texts, signs and blanks).
const std::vector<std::string> kOddTexts = {
    "",         "1",        "12:00",    "12:00:0",  "12:00:000", "25:00:00", "24:00:00", "23:60:00",
    "12:5:000", "1:00:000", "-1:00:00", "+1:05:00", " 9:30:00",  "ab:cd:ef", "12-00-00", "12:00-59",
    "00.00.00", "99:99:99", "$A:00:00", "23:59:60", "12:0a:00",  "12:00:xx", "1200:000", "12 :00:00",
};

TEST(ElapsedSecondsTest, EveryMinuteOfTheDayFromAndToSomeTimesIsTheWalk) {
  const std::vector<std::string> others = {"00:00:00", "00:00:59", "09:59:30", "12:00:00", "23:59:00",
                                           "23:59:59", "12-00:00", "12:00-00"};
  for (int m = 0; m < 24 * 60; ++m) {
    for (int second : {0, 37}) {
      const std::string t = Clock(m, second);
      for (const std::string& o : others) {
        ASSERT_EQ(ElapsedSeconds(t, o), WalkedSeconds(t, o)) << t << " -> " << o;
        ASSERT_EQ(ElapsedSeconds(o, t), WalkedSeconds(o, t)) << o << " -> " << t;
      }
    }
  }
}

TEST(ElapsedSecondsTest, TextsThatAreNoClockTimesAreTheWalk) {
  std::vector<std::string> texts = kOddTexts;
  for (int m = 0; m < 24 * 60; m += 97) texts.push_back(Clock(m, m % 60));
  for (const std::string& from : texts)
    for (const std::string& to : texts)
      EXPECT_EQ(ElapsedSeconds(from, to), WalkedSeconds(from, to)) << from << " -> " << to;
}

// The time check asks for the call's length on every pass of the input wait: four
// hours into a call, a million asks take well under a second, as at its start.
TEST(ElapsedSecondsTest, TheAnswerDoesNotCostMoreLaterInTheCall) {
  const std::string start = "10:00:00";
  const std::string later = "13:59:12";
  int64_t sum = 0;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000000; ++i) sum += ElapsedSeconds(start, later);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(sum, int64_t{239 * 60} * 1000000);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
}

}  // namespace

}  // namespace vellomar
