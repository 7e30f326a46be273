// The whole program on a small BBS: start-up, colour file, user scan, report and
// close, checked on the sysop's local screen.
#include "toplist/toplist.h"

#include <filesystem>

#include "tests/toplist/toplist_bbs.h"

namespace vellomar {

namespace {

using testing_support::ScreenAttr;
using testing_support::ScreenRow;
using testing_support::ScreenText;
using testing_support::WriteFile;
using toplist_testing::TestUser;
using toplist_testing::ToplistBbsTest;

// The report's first row: rows 1 and 2 belong to the status line.
constexpr int kTop = 3;
// Screen rows of the report's parts.
constexpr int kTitles = kTop + 1;
// Ranks count from 1. Row kTop + 2 holds the rule under the titles, so Rank(1) is row 6 and
// Rank(15) is row 20, just above the rule in row 21.
constexpr int Rank(int p) { return kTop + 2 + p; }
constexpr int kUpTotals = kTop + 19;
constexpr int kDownTotals = kTop + 20;
constexpr int kBottom = kTop + 21;

// Cuts the screen row to the report's 79 columns. What stands in column 80 does not show in these
// comparisons and needs its own check.
std::string Row(int row) { return ScreenRow(row).substr(0, 79); }

class ToplistRunTest : public ToplistBbsTest {
 protected:
  int RunDoor(const std::vector<std::string>& args) { return Run(args, VellomarMain); }
  // The word stands in the report's title row, so the error tests can take its absence from the
  // whole screen as proof that no report was drawn.
  bool ReportShown() { return ScreenText().find("hANDLE") != std::string::npos; }
  // Whether a notice for the sysop mentions `text`.
  bool Noticed(const std::string& text) {
    for (const std::string& n : console->notices)
      if (n.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ToplistRunTest, UploadReportOnTheLocalScreen) {
  // The two Zaps tie at 1234567 bytes, and the one stored first must keep the better rank. The
  // hidden user has the largest 32-bit figure and would lead if the flag were ignored. Idle has
  // uploaded 0 bytes and takes no rank, which leaves rank 3 empty.
  WriteUsers({
      {"Zap", "Neutral Zone", 1234567, 12, 50, 1, 3, 0},
      {"Sysop", "Board", 2147483647, 9, 9, 9, 9, 1},  // hidden: never shown
      {"Later Zap", "Same Count", 1234567, 4, 0, 0, 8, 0},
      {"Idle", "Nowhere", 0, 0, 0, 0, 1, 0},
  });
  // The totals rows add up both nodes: 1000 + 3 = 1003 bytes in 10 + 1 = 11 files up, 2000 + 4 =
  // 2004 bytes in 22 files down, and 200 calls.
  WriteStats(1, {100, 10, 20, 1000, 2000});
  WriteStats(2, {100, 1, 2, 3, 4});

  ASSERT_EQ(RunDoor({"1"}), 0);

  EXPECT_EQ(Row(kTop), "." + std::string(77, '-') + ".");
  EXPECT_EQ(Row(kTitles), "|  #  hANDLE         gROUP/lOCATION              uPLOAD bYTES   fILES   cALLS |");
  EXPECT_EQ(Row(kTop + 2), "|" + std::string(77, '-') + "|");
  EXPECT_EQ(Row(Rank(1)), "| o1. Zap            Neutral Zone             :     1.234.567      12       3 |");
  EXPECT_EQ(Row(Rank(2)), "| o2. Later Zap      Same Count               :     1.234.567       4       8 |");
  EXPECT_EQ(Row(Rank(3)), "| o3.                                         :             0       0       0 |");
  EXPECT_EQ(Row(Rank(15)), "| 15.                                         :             0       0       0 |");
  EXPECT_EQ(Row(kTop + 18), "|" + std::string(77, '-') + "|");
  EXPECT_EQ(Row(kUpTotals), "| uP:           1.003 bYTES /      11 fILES   : vELLOMAR v1.o                 |");
  EXPECT_EQ(Row(kDownTotals).substr(0, 61), "| dOWN:         2.004 bYTES /      22 fILES   : cALLS:    200");
  EXPECT_EQ(Row(kBottom), "`" + std::string(77, '-') + "'");
  EXPECT_EQ(ScreenText().find("Sysop"), std::string::npos);
  // Every line is 79 columns: the last is drawn, the 80th stays empty.
  for (int row = kTop; row <= kBottom; ++row) {
    // The string counts from 0, so index 78 is column 79, the right border.
    EXPECT_NE(ScreenRow(row)[78], ' ') << "row " << row;
    EXPECT_EQ(ScreenRow(row)[79], ' ') << "row " << row;
  }
}

TEST_F(ToplistRunTest, DefaultColours) {
  WriteUsers({{"Zap", "Neutral Zone", 1234567, 12, 0, 0, 3, 0}});
  ASSERT_EQ(RunDoor({"1"}), 0);
  // Columns count from 1 here, as ScreenAttr takes them. The figures are right-aligned, so columns
  // 61, 69 and 77 hold their last digits and never padding. In an attribute the high digit is the
  // background: 0x17 is light grey on blue.
  const struct {
    int column, row;
    uint8_t attr;
    const char* what;
  } cells[] = {
      {1, kTop, 0x01, "top frame"},          {1, kTitles, 0x01, "left border"},
      {2, kTitles, 0x17, "column titles"},   {79, kTitles, 0x01, "right border"},
      {4, Rank(1), 0x07, "rank"},            {5, Rank(1), 0x01, "dot after the rank"},
      {7, Rank(1), 0x03, "handle"},          {22, Rank(1), 0x05, "location"},
      {47, Rank(1), 0x01, "colon"},          {61, Rank(1), 0x07, "bytes"},
      {69, Rank(1), 0x03, "files"},          {77, Rank(1), 0x05, "calls"},
      {79, Rank(1), 0x01, "right border"},   {3, kUpTotals, 0x17, "upload totals"},
      {49, kUpTotals, 0x13, "title field"},  {49, kDownTotals, 0x13, "call total"},
      {78, kDownTotals, 0x13, "closing field"}, {79, kDownTotals, 0x01, "right border"},
      {40, kBottom, 0x01, "bottom frame"},
  };
  for (const auto& c : cells) EXPECT_EQ(ScreenAttr(c.column, c.row), c.attr) << c.what;
}

TEST_F(ToplistRunTest, ColourFileInTheCurrentDirectory) {
  WriteUsers({{"Zap", "Neutral Zone", 5, 1, 0, 0, 3, 0}});
  // The comment line takes no slot and the empty line does. So 0C is slot 1 (frame), 1E is slot 3
  // (title field) and 4F is slot 4 (rank).
  WriteFile(dir + "/VELLOMAR.INI", "; frame red\r\n@X0C\r\n\r\n@X1E\r\n@X4F\r\n");
  ASSERT_EQ(RunDoor({"1"}), 0);
  EXPECT_EQ(ScreenAttr(1, kTop), 0x0C);
  EXPECT_EQ(ScreenAttr(4, Rank(1)), 0x4F);
  EXPECT_EQ(ScreenAttr(49, kUpTotals), 0x1E);
  // Slot 2 is empty: the titles keep the colour in front of them, the frame's.
  EXPECT_EQ(ScreenAttr(2, kTitles), 0x0C);
}

TEST_F(ToplistRunTest, ModeArgumentChoosesTheRanking) {
  // The argument counts by its value, so "01" means the same as "1". Other numbers and words fall
  // back to the upload ranking without an error.
  const struct {
    std::vector<std::string> args;
    bool download;
  } cases[] = {
      {{"1", "1"}, true}, {{"1", "01"}, true}, {{"1"}, false},
      {{"1", "2"}, false}, {{"1", "QUICK"}, false}, {{"1", "x"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
    // Each user leads one ranking, 900 against 100 bytes up and 800 against 100 down, so a wrong
    // choice puts the other name at rank 1.
    WriteUsers({{"Uploader", "Up", 900, 9, 100, 1, 1, 0}, {"Downloader", "Down", 100, 1, 800, 8, 2, 0}});
    ASSERT_EQ(RunDoor(c.args), 0);
    if (c.download) {
      EXPECT_NE(Row(kTitles).find("  dOWN bYTES   fILES   cALLS |"), std::string::npos);
      EXPECT_EQ(Row(Rank(1)), "| o1. Downloader     Down                     :           800       8       2 |");
    } else {
      EXPECT_NE(Row(kTitles).find("uPLOAD bYTES   fILES   cALLS |"), std::string::npos);
      EXPECT_EQ(Row(Rank(1)), "| o1. Uploader       Up                       :           900       9       1 |");
    }
    // Gives the next case a new machine and BBS. The order leaves one SetUp open at the end of the
    // loop, which the framework's own TearDown then closes.
    TearDown();
    SetUp();
  }
}

// Handles and locations are other users' words: in them only colour codes act.
TEST_F(ToplistRunTest, WrittenTextsShowAsStored) {
  // The falling byte counts, 60 to 20, fix which text lands on which rank. "Ctrl\x01" and "A" are
  // separate literals because the compiler would otherwise read the A as another hex digit.
  WriteUsers({
      {"@HANGUP@", "@PAUSE@", 60, 1, 0, 0, 1, 0},
      {"@CLS@", "@GOTOXY:1,1@", 50, 1, 0, 0, 1, 0},
      {"Ctrl\x01" "A", "Bell\x07Tab\x09", 40, 1, 0, 0, 1, 0},
      {"@X0EYellowBird", "@X0CRed", 30, 1, 0, 0, 1, 0},
      {"@USERNAME@", "@DELAY:9@", 20, 1, 0, 0, 1, 0},
  });
  ASSERT_EQ(RunDoor({"1"}), 0);
  // Had @CLS@ or @GOTOXY:1,1@ acted, the frame's first row would be wiped or overwritten.
  EXPECT_EQ(Row(kTop), "." + std::string(77, '-') + ".");
  EXPECT_EQ(Row(Rank(1)), "| o1. @HANGUP@       @PAUSE@                  :            60       1       1 |");
  EXPECT_EQ(Row(Rank(2)), "| o2. @CLS@          @GOTOXY:1,1@             :            50       1       1 |");
  EXPECT_EQ(Row(Rank(3)), "| o3. Ctrl A         Bell Tab                 :            40       1       1 |");
  EXPECT_EQ(Row(Rank(5)), "| o5. @USERNAME@     @DELAY:9@                :            20       1       1 |");
  // A colour code acts and its characters are gone; the field is padded by the
  // characters it shows, so the row keeps its 79 columns and the frame its place.
  EXPECT_EQ(ScreenRow(Rank(4)), "| o4. YellowBird     Red                      :            30       1       1 | ");
  EXPECT_EQ(ScreenAttr(7, Rank(4)), 0x0E);
  EXPECT_EQ(ScreenAttr(22, Rank(4)), 0x0C);
  // The colour set inside a handle or location must end with its field and not run on into the
  // border.
  EXPECT_EQ(ScreenAttr(79, Rank(4)), ScreenAttr(79, Rank(1)));
  EXPECT_EQ(Row(kBottom), "`" + std::string(77, '-') + "'");
}

TEST_F(ToplistRunTest, EmptyUserFileGivesFifteenEmptyRanks) {
  // A file of zero bytes is a valid user base without users, unlike a missing file, which gives a
  // notice and no report.
  WriteFile(dir + "/USERS.DAT", "");
  ASSERT_EQ(RunDoor({"1"}), 0);
  // substr(5) drops the border and the rank with its dot, the part that differs from row to row.
  for (int p = 1; p <= 15; ++p)
    EXPECT_EQ(Row(Rank(p)).substr(5), "                                         :             0       0       0 |")
        << "rank " << p;
  // No BBSn.DAT was written in this test either: missing node statistics count as zero and are not
  // an error.
  EXPECT_EQ(Row(kUpTotals), "| uP:               0 bYTES /       0 fILES   : vELLOMAR v1.o                 |");
}

TEST_F(ToplistRunTest, MissingUserFileShowsTheNoticeOnly) {
  ASSERT_EQ(RunDoor({"1"}), 0);
  // The path is formed as the door does it, with a backslash before the name. \xFE is the small
  // square of code page 437, and \xC4 below is its horizontal line.
  const std::string message = "\xFE File not found [" + dir + "\\USERS.DAT]";
  EXPECT_NE(ScreenText().find(message), std::string::npos) << ScreenText();
  EXPECT_NE(ScreenText().find(std::string(76, '\xC4')), std::string::npos);
  EXPECT_TRUE(Noticed(message));
  EXPECT_FALSE(ReportShown());
}

TEST_F(ToplistRunTest, FileErrorsEndTheProgramWithoutAReport) {
  // A directory under the file's name exists but cannot be opened as a file, so the run ends with
  // the access error and not with the notice for a missing file.
  std::filesystem::create_directories(dir + "/USERS.DAT");
  EXPECT_EQ(RunDoor({"1"}), pc::kDosAccessDenied);
  EXPECT_FALSE(ReportShown());
  EXPECT_TRUE(Noticed("USERS.DAT"));

  TearDown();
  SetUp();
  WriteUsers({{"Zap", "Zone", 5, 1, 0, 0, 3, 0}});
  WriteStats(1, {1, 1, 1, 1, 1});
  // One byte short of the 350 a record needs. Node 1's record is whole, so the notice must name
  // the second file.
  WriteFile(dir + "/BBS2.DAT", std::string(349, '\0'));
  EXPECT_EQ(RunDoor({"1"}), pc::kDosReadPastEnd);
  EXPECT_FALSE(ReportShown());
  EXPECT_TRUE(Noticed("BBS2.DAT"));
}

}  // namespace

}  // namespace vellomar
