#include <gtest/gtest.h>

#include <regex>

#include "toplist/report.h"

namespace vellomar {

namespace {

// Slots that show in the text which slot stands where.
const ColourSlots kMarkers{"{1}", "{2}", "{3}", "{4}", "{5}", "{6}", "{7}", "{8}", "{9}"};

// The line as the screen shows it when every code is a colour code.
std::string OnScreen(const std::string& text) {
  static const std::regex codes("\\{[1-9]\\}|@X[0-9A-Fa-f]{2}|@CLS@");
  return std::regex_replace(text, codes, "");
}

TopEntry Entry(const std::string& handle, const std::string& location, int32_t bytes, int32_t files, int32_t calls) {
  TopEntry e;
  e.handle = handle;
  e.location = location;
  e.bytes = bytes;
  e.files = files;
  e.calls = calls;
  return e;
}

TopTable SampleTable() {
  TopTable t;
  t[0] = Entry("Zap", "Here", 1234567, 12, 3);
  t[1] = Entry("A handle of twenty!", "A location of thirty chars ok", INT32_MAX, 1234567, 654321);
  return t;
}

BbsTotals SampleTotals() {
  BbsTotals t;
  t.calls = 200;
  t.up_files = 1234;
  t.down_files = 99;
  t.up_bytes = 1234567;
  t.down_bytes = -1234;
  return t;
}

TEST(ReportLinesTest, TwentyTwoLinesOf79Columns) {
  for (bool download : {false, true}) {
    for (const ColourSlots& slots : {kMarkers, DefaultColourSlots()}) {
      std::vector<ReportLine> lines = ReportLines(SampleTable(), slots, download, SampleTotals());
      ASSERT_EQ(lines.size(), 22u);
      for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(OnScreen(lines[i].text).size(), 79u) << "line " << i + 1;
      EXPECT_EQ(lines.front().text.rfind("@CLS@", 0), 0u);
      EXPECT_EQ(lines.back().text.substr(lines.back().text.size() - 4), "@X07");
    }
  }
}

TEST(ReportLinesTest, HeaderAndFooterPieces) {
  std::vector<ReportLine> up = ReportLines(SampleTable(), kMarkers, false, SampleTotals());
  const std::string rule(77, '-');
  EXPECT_EQ(up[0].text, "@CLS@{1}." + rule + ".");
  EXPECT_EQ(up[1].text, "{1}|{2}  #  hANDLE         gROUP/lOCATION              uPLOAD bYTES   fILES   cALLS {1}|");
  EXPECT_EQ(up[2].text, "{1}|" + rule + "|");
  EXPECT_EQ(up[18].text, "{1}|" + rule + "|");
  EXPECT_EQ(up[19].text, "{1}|{2} uP:       1.234.567 bYTES /   1.234 fILES   : {3}vELLOMAR v1.o                 {1}|");
  EXPECT_EQ(up[20].text, "{1}|{2} dOWN:        -1.234 bYTES /      99 fILES   : {3}cALLS:    200" +
                             std::string(kClosingField) + "{1}|");
  EXPECT_EQ(up[21].text, "{1}`" + rule + "'@X07");
  EXPECT_EQ(std::string(kClosingField).size(), 17u);

  std::vector<ReportLine> down = ReportLines(SampleTable(), kMarkers, true, SampleTotals());
  EXPECT_EQ(down[1].text, "{1}|{2}  #  hANDLE         gROUP/lOCATION                dOWN bYTES   fILES   cALLS {1}|");
}

TEST(ReportLinesTest, RankRowPieces) {
  std::vector<ReportLine> lines = ReportLines(SampleTable(), kMarkers, false, SampleTotals());
  EXPECT_EQ(lines[3].text,
            "{1}| {4}o1{1}. {5}Zap            {6}Here                     {1}: {7}    1.234.567  {8}    12  {9}     3 {1}|");
  // Cut texts: handle to 14, location to 24, files and calls keep their last digits.
  EXPECT_EQ(lines[4].text,
            "{1}| {4}o2{1}. {5}A handle of tw {6}A location of thirty cha {1}: {7}2.147.483.647  {8}34.567  {9}54.321 {1}|");
  // Empty ranks: blanks and zeros; rank 10 shows its two digits.
  EXPECT_EQ(OnScreen(lines[12].text),
            "| 10.                                         :             0       0       0 |");
  EXPECT_EQ(OnScreen(lines[11].text).substr(0, 5), "| o9.");
}

// Handles and locations with colour codes are padded and cut by the characters
// they show: every row stays 79 columns on screen, the codes stay in the text.
TEST(ReportLinesTest, ColouredTextsKeepTheRowWidth) {
  TopTable t;
  t[0] = Entry("@X0EYellowBird", "@X0CRed Location", 5, 1, 1);
  t[1] = Entry("@X0EA@X0Bvery@X0Clong@X0Dhandle", "@x1fx" + std::string(30, 'y'), 4, 1, 1);
  t[2] = Entry("Tail@X", "Half@X0", 3, 1, 1);
  std::vector<ReportLine> lines = ReportLines(t, kMarkers, false, SampleTotals());
  EXPECT_EQ(lines[3].text, "{1}| {4}o1{1}. {5}@X0EYellowBird     {6}@X0CRed Location             {1}: "
                           "{7}            5  {8}     1  {9}     1 {1}|");
  // Cut by shown width: 14 and 24 characters on screen, the codes before them kept.
  const std::string cut = "{1}| {4}o2{1}. {5}@X0EA@X0Bvery@X0Clong@X0Dhandl {6}@x1fx" + std::string(23, 'y') + " {1}: ";
  EXPECT_EQ(lines[4].text.substr(0, cut.size()), cut);
  // A code cut short at the end of its field takes blanks of the padding as its
  // digits: they show nothing, so more blanks follow.
  const std::string tails =
      "{1}| {4}o3{1}. {5}Tail@X" + std::string(2 + 10, ' ') + " {6}Half@X0" + std::string(1 + 20, ' ') + " {1}: ";
  EXPECT_EQ(lines[5].text.substr(0, tails.size()), tails);
  for (int i = 3; i <= 5; ++i) {
    std::string shown = std::regex_replace(lines[static_cast<size_t>(i)].text, std::regex("\\{[1-9]\\}"), "");
    shown = std::regex_replace(shown, std::regex("@[Xx].."), "");
    EXPECT_EQ(shown.size(), 79u) << "line " << i + 1;
    EXPECT_EQ(lines[static_cast<size_t>(i)].literal.size(), lines[static_cast<size_t>(i)].text.size());
  }
}

TEST(ReportLinesTest, ColumnsLineUpWithTheirTitles) {
  for (bool download : {false, true}) {
    std::vector<ReportLine> lines = ReportLines(SampleTable(), DefaultColourSlots(), download, SampleTotals());
    std::string titles = OnScreen(lines[1].text);
    std::string row = OnScreen(lines[3].text);
    EXPECT_EQ(titles.find('#') + 1, 4u);
    EXPECT_EQ(row.substr(2, 2), "o1");  // the rank's second character under "#"
    EXPECT_EQ(titles.find("hANDLE") + 1, 7u);
    EXPECT_EQ(row.find("Zap") + 1, 7u);
    EXPECT_EQ(titles.find("gROUP/lOCATION") + 1, 22u);
    EXPECT_EQ(row.find("Here") + 1, 22u);
    EXPECT_EQ(titles.find("bYTES") + 5, 61u);
    EXPECT_EQ(row.find("1.234.567") + 9, 61u);
    EXPECT_EQ(titles.find("fILES") + 5, 69u);
    EXPECT_EQ(row.find("12 ") + 2, 69u);
    EXPECT_EQ(titles.find("cALLS") + 5, 77u);
    EXPECT_EQ(row.rfind('3') + 1, 77u);
  }
}

// Only the handle and location fields carry the mark, with their padding; the
// slots, frame and numbers around them stay plain.
TEST(ReportLinesTest, WrittenTextsAreMarked) {
  TopTable t;
  t[0] = Entry("@HANGUP@", "@PAUSE@\x01", 5, 1, 1);
  std::vector<ReportLine> lines = ReportLines(t, DefaultColourSlots(), false, SampleTotals());
  const ReportLine& row = lines[3];
  ASSERT_EQ(row.literal.size(), row.text.size());
  size_t handle_at = row.text.find("@HANGUP@");
  size_t location_at = row.text.find("@PAUSE@");
  ASSERT_NE(handle_at, std::string::npos);
  ASSERT_NE(location_at, std::string::npos);
  for (size_t i = 0; i < row.text.size(); ++i) {
    bool in_handle = i >= handle_at && i < handle_at + 14;
    bool in_location = i >= location_at && i < location_at + 24;
    EXPECT_EQ(row.literal[i], in_handle || in_location) << "character " << i << " of " << row.text;
  }
  // Empty ranks are marked too (blank fields), header and footer not at all.
  EXPECT_EQ(lines[4].literal.size(), lines[4].text.size());
  for (size_t i : {0u, 1u, 2u, 18u, 19u, 20u, 21u}) EXPECT_TRUE(lines[i].literal.empty()) << "line " << i + 1;
}

}  // namespace

}  // namespace vellomar
