/*
 * Checks the totals summed over the nodes' statistics files, read from node 1 upwards until a
 * number is missing. The tests write small files into the fixture's directory, sum them and
 * compare the five counters. They also fix the limits: one record per file, 255 files, 32-bit
 * wrap-around, and an exit with a DOS error code when a file that exists cannot be read.
 */
#include "toplist/node_totals.h"

#include <climits>
#include <filesystem>

#include "tests/toplist/toplist_bbs.h"

namespace vellomar {

namespace {

using testing_support::WriteFile;
using toplist_testing::StatsBytes;
using toplist_testing::TestStats;
using toplist_testing::ToplistBbsTest;

class NodeTotalsTest : public ToplistBbsTest {
 protected:
  BbsTotals Sum() { return SumNodeStats(dir); }
};

TEST_F(NodeTotalsTest, NoFirstFileGivesZeros) {
  // Node 2 alone has a file; the scan stops at the missing node 1, so none of the fives are
  // counted.
  WriteStats(2, {5, 5, 5, 5, 5});
  BbsTotals t = Sum();
  EXPECT_EQ(t.calls, 0);
  EXPECT_EQ(t.up_files, 0);
  EXPECT_EQ(t.down_files, 0);
  EXPECT_EQ(t.up_bytes, 0);
  EXPECT_EQ(t.down_bytes, 0);
}

TEST_F(NodeTotalsTest, SumsEachFieldOfTheFirstRecords) {
  WriteStats(1, {100, 1, 10, 1000, 100000});
  WriteStats(2, {100, 2, 20, 2000, 200000});
  // Node 3's file has two records; only the first counts.
  WriteFile(dir + "/bbs3.dat", StatsBytes({1, 3, 30, 3000, 300000}) + StatsBytes({7777, 7777, 7777, 7777, 7777}));
  // Calls are 100 + 100 + 1 = 201; a 7777 in a sum would mean node 3's second record was read.
  BbsTotals t = Sum();
  EXPECT_EQ(t.calls, 201);
  EXPECT_EQ(t.up_files, 6);
  EXPECT_EQ(t.down_files, 60);
  EXPECT_EQ(t.up_bytes, 6000);
  EXPECT_EQ(t.down_bytes, 600000);
}

TEST_F(NodeTotalsTest, AGapEndsTheScan) {
  WriteStats(1, {100, 0, 0, 0, 0});
  WriteStats(3, {50, 0, 0, 0, 0});
  EXPECT_EQ(Sum().calls, 100);
}

TEST_F(NodeTotalsTest, SumsWrapAround) {
  // The sums pass both ends of the 32-bit range: INT32_MAX + 1 gives INT32_MIN, INT32_MIN - 1
  // gives INT32_MAX.
  WriteStats(1, {INT32_MAX, INT32_MAX, -5, INT32_MIN, 1});
  WriteStats(2, {1, INT32_MAX, -7, -1, -2});
  BbsTotals t = Sum();
  EXPECT_EQ(t.calls, INT32_MIN);
  EXPECT_EQ(t.up_files, -2);
  EXPECT_EQ(t.down_files, -12);
  EXPECT_EQ(t.up_bytes, INT32_MAX);
  EXPECT_EQ(t.down_bytes, -1);
}

TEST_F(NodeTotalsTest, AtMost255Files) {
  for (int n = 1; n <= 256; ++n) WriteStats(n, {1, 0, 0, 0, 0});
  EXPECT_EQ(Sum().calls, 255);
}

TEST_F(NodeTotalsTest, FailuresAfterTheExistenceTestAreFatal) {
  // Node 1 must be whole, or the scan would not get as far as node 2's bad file.
  WriteStats(1, {1, 1, 1, 1, 1});
  WriteFile(dir + "/BBS2.DAT", std::string(kNodeStatsSize - 1, '\0'));
  EXPECT_EQ(ExitCodeOf([&] { Sum(); }), pc::kDosReadPastEnd);
  WriteFile(dir + "/BBS2.DAT", "");
  EXPECT_EQ(ExitCodeOf([&] { Sum(); }), pc::kDosReadPastEnd);
  std::filesystem::remove(dir + "/BBS2.DAT");
  // A directory of that name passes the existence test but cannot be read as a file.
  std::filesystem::create_directories(dir + "/BBS2.DAT");
  EXPECT_EQ(ExitCodeOf([&] { Sum(); }), pc::kDosAccessDenied);
}

}  // namespace

}  // namespace vellomar
