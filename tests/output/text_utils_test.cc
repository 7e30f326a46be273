#include "output/text_utils.h"

#include <cmath>
#include <string>

#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;

TEST(TextUtilsTest, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc-xyz"), "ABC-XYZ");
  EXPECT_EQ(UpperCase("M\x81ller {z}"), "M\x81LLER {Z}");  // CP437 u-umlaut stays
  EXPECT_EQ(UpperCase(""), "");
}

TEST(TextUtilsTest, PadCut) {
  struct Case {
    std::string text;
    int width;
    bool pad;
    std::string want;
  } cases[] = {
      {"abc", 5, true, "abc  "}, {"abc", 5, false, "abc"}, {"abcdef", 4, true, "abcd"},
      {"abcdef", 4, false, "abcd"}, {"abc", 0, true, ""},  {"abc", -3, true, ""},
      {"", 3, true, "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(PadCut(c.text, c.width, c.pad), c.want) << c.text << " " << c.width;
  EXPECT_EQ(PadCut("x", 1000, true).size(), 255u);
}

TEST(TextUtilsTest, WordAt) {
  struct Case {
    std::string text;
    int n;
    std::string want;
  } cases[] = {
      {"  one  two three", 2, "two"},
      {"  one  two three", 3, "three"},
      {"  one  two three", 1, "one"},
      {"  one  two three", 0, "one"},
      {"one two", 3, ""},
      {"one two  ", 3, " "},
      {"    ", 1, " "},
      {"", 1, ""},
      {"", 5, ""},
      {"CONFERENCE 12", 2, "12"},
      {"one", 255, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WordAt(c.text, c.n), c.want) << "[" << c.text << "] " << c.n;
}

TEST(TextUtilsTest, ToInt) {
  struct Case {
    std::string text;
    int16_t want;
  } cases[] = {
      {" 7", 7},     {"7 ", 0},   {"$1F", 31},   {"$1f", 31}, {"-5", -5},   {"+5", 5},
      {"70000", 4464}, {"", 0},   {"abc", 0},    {"-", 0},    {"$", 0},     {"  ", 0},
      {"-$10", -16}, {"12a", 0},  {"32767", 32767}, {"65535", -1}, {"$FFFFF", -1}, {"1 2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ToInt(c.text), c.want) << "[" << c.text << "]";
}

TEST(TextUtilsTest, NumbersToText) {
  EXPECT_EQ(IntToText(5, 3), "  5");
  EXPECT_EQ(IntToText(1234, 2), "1234");
  EXPECT_EQ(IntToText(-12, 4), " -12");
  EXPECT_EQ(IntToText(0, 0), "0");
  EXPECT_EQ(LongToText(-2147483647 - 1, 0), "-2147483648");
  EXPECT_EQ(LongToText(1234567, 9), "  1234567");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(12), "12");
  EXPECT_EQ(TwoDigits(123), "123");
  EXPECT_EQ(RealToText(1234567.0, 0), "1234567");
  EXPECT_EQ(RealToText(1234567.0, 10), "   1234567");
  EXPECT_EQ(RealToText(2.6, 0), "3");
  EXPECT_EQ(RealToText(-0.2, 0), "0");
  EXPECT_EQ(RealToText(1e15, 0), "1000000000000000");
}

TEST(TextUtilsTest, RealToTextOfDamagedValuesStaysAText) {
  EXPECT_EQ(RealToText(1e300, 0).size(), 255u);
  EXPECT_EQ(RealToText(std::nan(""), 2), " 0");
}

TEST(TextUtilsTest, ElapsedSecondsCountsWholeMinutesForward) {
  struct Case {
    std::string from, to;
    int32_t want;
  } cases[] = {
      {"12:00:00", "12:05:30", 300},
      {"10:00:00", "10:00:59", 0},
      {"23:59:10", "00:01:00", 120},
      {"10:01:00", "10:00:00", 86340},
      {"00:00:00", "23:59:00", 86340},
      {"09:59:00", "10:00:00", 60},
      {"12:00", "12:03:00", 180},  // the first time's length is not looked at
      {"12:00:00", "12:05", 2147483647},
      {"12:00:00", "", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedSeconds(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

TEST(TextUtilsTest, ElapsedSecondsOfATimeTheWalkCannotMeetEnds) {
  const char* invalid[] = {"25:00:00", "24:00:00", "ab:cd:ef", "12:60:00", "1:00:000", "12:5:000", "-1:00:00"};
  for (const char* t : invalid) EXPECT_EQ(ElapsedSeconds("12:00:00", t), 2147483647) << "to " << t;
}

// A first time that is no clock time still walks: its next steps come from its
// hour and minute fields, and the walk meets the second time in the end.
TEST(TextUtilsTest, ElapsedSecondsFromADamagedFirstTimeFollowsTheWalk) {
  struct Case {
    std::string from;
    int32_t want;
  } cases[] = {
      // 25:00 climbs hour by hour to "100:00:00" (4500 steps), whose fields read
      // as 10 and 0, so the next step is 10:01 and 119 more reach 12:00.
      {"25:00:00", 277200},
      // "ab" and "cd" read as 0: the first step lands on 00:01, 719 more to 12:00.
      {"ab:cd:ef", 43200},
      {"", 43200},
      // Minute field "5:" reads as 0: 12:01 next, then a whole day round.
      {"12:5:000", 86400},
      // Hour 23, minute 61: both start again at 00:00.
      {"23:60:00", 43260},
      // Hour -1 is written as 65535, whose fields read 65 and 35.
      {"-1:00:00", 131160},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedSeconds(c.from, "12:00:00"), c.want) << "from \"" << c.from << "\"";
}

class ClockTextTest : public MachineTest {};

TEST_F(ClockTextTest, TimeAndDateFromTheDosClock) {
  clock->Set(pc::DateTime{1999, 3, 7, 9, 5, 3, 0});
  EXPECT_EQ(TimeText(), "09:05:03");
  EXPECT_EQ(ShortTimeText(), "09:05");
  EXPECT_EQ(DateText(), "03-07-99");
  clock->Set(pc::DateTime{2001, 12, 25, 23, 59, 59, 0});
  EXPECT_EQ(TimeText(), "23:59:59");
  EXPECT_EQ(DateText(), "12-25-01");
  clock->Set(pc::DateTime{2000, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(DateText(), "01-01-00");
}

}  // namespace

}  // namespace vellomar
