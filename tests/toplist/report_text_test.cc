#include "toplist/report_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace vellomar {

namespace {

TEST(ReportTextTest, GroupedNumbers) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {7, "7"},           {999, "999"},         {1000, "1.000"},
      {100000, "100.000"}, {1234567, "1.234.567"}, {-1, "-1"},      {-999, "-999"},
      {-1234, "-1.234"},  {-100000, "-100.000"}, {INT32_MAX, "2.147.483.647"},
      {INT32_MIN, "-2.147.483.648"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedNumber(c.value), c.text) << c.value;
}

TEST(ReportTextTest, PadsKeepTheirWidth) {
  EXPECT_EQ(PadLeft(GroupedNumber(1234567), 13), "    1.234.567");
  EXPECT_EQ(PadLeft(GroupedNumber(INT32_MAX), 13), "2.147.483.647");
  // A longer text keeps its last characters: the lowest digits stay visible.
  EXPECT_EQ(PadLeft(GroupedNumber(1234567), 6), "34.567");
  EXPECT_EQ(PadLeft(GroupedNumber(INT32_MIN), 13), "2.147.483.648");
  EXPECT_EQ(PadLeft("", 3), "   ");
  EXPECT_EQ(PadLeft("abc", 3), "abc");
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abc", 3), "abc");
  EXPECT_EQ(PadRight("Twenty characters!!!", 14), "Twenty charact");
  EXPECT_EQ(PadRight(std::string(30, 'x'), 24), std::string(24, 'x'));
  EXPECT_EQ(PadRight("", 2), "  ");
}

// Padded and cut by the characters shown: colour codes show nothing.
TEST(ReportTextTest, PadsByShownCharacters) {
  const struct {
    const char* text;
    size_t width;
    const char* padded;
  } cases[] = {
      {"abc", 5, "abc  "},
      {"@X0Eabc", 5, "@X0Eabc  "},
      {"@x1fabc", 3, "@x1fabc"},
      {"@X0Eabcdef@X07gh", 5, "@X0Eabcde"},
      {"ab@X0Ecd@X07", 4, "ab@X0Ecd"},  // a code after the last shown character is cut
      {"ab@X0", 5, "ab@X0    "},        // the code takes one blank as its digit
      {"ab@X", 3, "ab@X   "},
      {"a@b", 3, "a@b"},                // not a colour code: shown
      {"@X0E@X0F@X1E@X2EZ", 1, "@X0E@X0F@X1E@X2EZ"},
      {"", 2, "  "},
      {"Twenty characters!!!", 14, "Twenty charact"},
  };
  for (const auto& c : cases) EXPECT_EQ(PadRightShown(c.text, c.width), c.padded) << c.text;
}

TEST(ReportTextTest, RankTexts) {
  const char* expected[] = {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8",
                            "o9", "10", "11", "12", "13", "14", "15"};
  for (int rank = 1; rank <= 15; ++rank) EXPECT_EQ(RankText(rank), expected[rank - 1]);
}

}  // namespace

}  // namespace vellomar
