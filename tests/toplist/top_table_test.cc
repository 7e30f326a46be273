/*
 * Checks the ranking of users from single insertions up to a scan of a whole user file. The first
 * tests offer entries straight to InsertCandidate and look at the order, at ties and at which
 * entries drop out. The next ones cover the choice between upload and download ranking and how a
 * user record becomes a candidate. The last group writes USERS.DAT into the fixture's directory
 * and runs ScanUsers over it, with hidden users, overlong texts, an empty file, the sizes of the
 * reads and a file that cannot be opened.
 */
#include "toplist/top_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "tests/toplist/toplist_bbs.h"
#include "toplist/user_scan.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;
using toplist_testing::TestUser;
using toplist_testing::ToplistBbsTest;
using toplist_testing::UserBytes;
using toplist_testing::UsersBytes;

// Location and files are derived from the handle and the bytes, so a test can tell whether an
// entry moved as a whole: "C" with 40 bytes must still have "C town" and 4 files.
TopEntry Entry(const std::string& handle, int32_t bytes) {
  TopEntry e;
  e.handle = handle;
  e.location = handle + " town";
  e.bytes = bytes;
  e.files = bytes / 10;
  e.calls = 7;
  return e;
}

std::vector<std::string> Handles(const TopTable& t) {
  std::vector<std::string> h;
  for (const TopEntry& e : t) h.push_back(e.handle);
  return h;
}

// Inserts in the order given, which stands for the order of the user file and so decides ties.
TopTable Offer(const std::vector<TopEntry>& candidates) {
  TopTable t;
  for (const TopEntry& c : candidates) InsertCandidate(&t, c);
  return t;
}

// Handles() returns unused ranks as empty strings, so a short expected list is filled up to
// kTopRanks before comparing.
std::vector<std::string> Padded(std::vector<std::string> h) {
  h.resize(kTopRanks);
  return h;
}

TEST(TopTableTest, ALaterEqualCountGoesBelow) {
  TopTable t = Offer({Entry("A", 50), Entry("B", 50), Entry("C", 40), Entry("D", 50)});
  EXPECT_EQ(Handles(t), Padded({"A", "B", "D", "C"}));
  // Every field moves with its entry.
  EXPECT_EQ(t[3].location, "C town");
  EXPECT_EQ(t[3].files, 4);
  EXPECT_EQ(t[3].calls, 7);
}

// Users pushed down by a larger count arriving later keep their order among
// equals: the one read first stays above.
TEST(TopTableTest, PushedDownEqualsKeepTheirOrder) {
  EXPECT_EQ(Handles(Offer({Entry("A", 50), Entry("B", 50), Entry("E", 60)})), Padded({"E", "A", "B"}));
  EXPECT_EQ(Handles(Offer({Entry("A", 50), Entry("B", 50), Entry("C", 50), Entry("E", 60)})),
            Padded({"E", "A", "B", "C"}));
  EXPECT_EQ(Handles(Offer({Entry("A", 90), Entry("B", 50), Entry("C", 50), Entry("E", 60)})),
            Padded({"A", "E", "B", "C"}));
  // C and D pass B but stop below A, giving A, C, D, B; E with 45 then goes between D and B.
  EXPECT_EQ(Handles(Offer({Entry("A", 50), Entry("B", 40), Entry("C", 50), Entry("D", 50), Entry("E", 45)})),
            Padded({"A", "C", "D", "E", "B"}));
}

TEST(TopTableTest, ZeroAndNegativeNeverEnterOneDoes) {
  TopTable t = Offer({Entry("zero", 0), Entry("minus", -1), Entry("lowest", INT32_MIN), Entry("one", 1)});
  EXPECT_EQ(Handles(t), Padded({"one"}));
  EXPECT_EQ(t[1].bytes, 0);
  EXPECT_EQ(t[1].location, "");
}

TEST(TopTableTest, KeepsTheFifteenLargest) {
  std::vector<TopEntry> rising;
  for (int i = 1; i <= 20; ++i) rising.push_back(Entry("U" + std::to_string(i), i));
  TopTable t = Offer(rising);
  // Of the counts 1 to 20 the table keeps 20 down to 6, so rank p holds 21 - p.
  for (int p = 1; p <= kTopRanks; ++p) EXPECT_EQ(t[static_cast<size_t>(p - 1)].bytes, 21 - p);
  // A candidate equal to rank 15 does not push it out.
  InsertCandidate(&t, Entry("late", 6));
  EXPECT_EQ(t[14].handle, "U6");
  // A new first place moves all others down one rank, and U6 falls off the end.
  InsertCandidate(&t, Entry("top", INT32_MAX));
  EXPECT_EQ(t[0].handle, "top");
  EXPECT_EQ(t[14].handle, "U7");
}

// Whatever the order of the file: the table is in descending order and holds the
// fifteen largest positive counts, each entry whole as it was offered.
TEST(TopTableTest, HoldsTheLargestCountsOfManyUsers) {
  // The fixed seed gives the same users on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<TopEntry> users;
    // From 0 to 59 users, so some rounds may leave ranks empty while others overfill the table.
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i)
      users.push_back(Entry("u" + std::to_string(i), static_cast<int32_t>(rng() % 12) - 3));  // many ties, some <= 0
    std::vector<int32_t> expected;
    for (const TopEntry& u : users)
      if (u.bytes > 0) expected.push_back(u.bytes);
    std::sort(expected.rbegin(), expected.rend());
    // Cuts the sorted list to fifteen or fills it with zeros, the count an unused rank holds.
    expected.resize(kTopRanks, 0);

    TopTable t = Offer(users);
    std::vector<int32_t> got;
    for (const TopEntry& e : t) {
      got.push_back(e.bytes);
      if (e.handle.empty()) continue;
      // The number in the handle is the user's index in the list, "u12" being users[12], which
      // leads back to the entry as offered.
      const TopEntry& u = users[std::stoul(e.handle.substr(1))];
      EXPECT_EQ(e.bytes, u.bytes);
      EXPECT_EQ(e.location, u.location);
      EXPECT_EQ(e.files, u.files);
    }
    EXPECT_EQ(got, expected) << "round " << round;
  }
}

TEST(TopTableTest, RankingModeArgument) {
  // Only a number equal to 1 selects downloads. 65537 and 4294967297 are 2^16 + 1 and 2^32 + 1:
  // they would turn into 1 if cut to 16 or 32 bits.
  const struct {
    const char* argument;
    bool download;
  } cases[] = {
      {"1", true},      {"01", true},     {"0001", true}, {"+1", true},  {"", false},
      {"2", false},     {"0", false},     {"-1", false},  {"a", false},  {"1a", false},
      {"QUICK", false}, {"quick", false}, {"65537", false}, {"4294967297", false},
      {"100000000000000000001", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadRanking(c.argument), c.download) << "argument \"" << c.argument << "\"";
}

TEST(TopTableTest, CandidateTakesTheCountersOfTheMode) {
  UserRecord rec;
  // The fields are handle, location, upload bytes and files, download bytes and files, calls, and
  // the hidden mark. The counters all differ, so a mixed-up field shows.
  std::string bytes = UserBytes({"Handle", "Place", 100, 2, 300, 4, 9, 0});
  std::copy(bytes.begin(), bytes.end(), rec.bytes.begin());
  TopEntry up = CandidateFrom(rec, false);
  EXPECT_EQ(up.handle, "Handle");
  EXPECT_EQ(up.location, "Place");
  EXPECT_EQ(up.bytes, 100);
  EXPECT_EQ(up.files, 2);
  EXPECT_EQ(up.calls, 9);
  TopEntry down = CandidateFrom(rec, true);
  EXPECT_EQ(down.bytes, 300);
  EXPECT_EQ(down.files, 4);
  EXPECT_EQ(down.calls, 9);
}

class UserScanTest : public ToplistBbsTest {};

TEST_F(UserScanTest, HiddenUsersAndTheTrailingPieceAreSkipped) {
  std::string file = UsersBytes({{"shown", "", 10, 1, 0, 0, 1, 0},
                                 {"hidden", "", 5000, 1, 0, 0, 1, 1},
                                 {"hidden2", "", 4000, 1, 0, 0, 1, 2},  // any nonzero value hides
                                 {"second", "", 20, 1, 0, 0, 1, 0}});
  // Half a record with the largest count: not a record, never read.
  file += UserBytes({"partial", "", 999999, 1, 0, 0, 1, 0}).substr(0, 500);
  WriteFile(dir + "/USERS.DAT", file);
  TopTable t;
  ScanUsers(DosPath("USERS.DAT"), false, &t);
  EXPECT_EQ(Handles(t), Padded({"second", "shown"}));
}

TEST_F(UserScanTest, LongTextsAreCutToThirty) {
  WriteUsers({{std::string(40, 'h'), std::string(35, 'l'), 1, 0, 0, 0, 0, 0}});
  // The length bytes say 30 at most when written by PutText; force 255.
  std::string file = ReadFile(dir + "/USERS.DAT");
  // Bytes 0 and 31 are the length bytes of the two texts: one length byte and 30 characters put
  // the second text at 31. A length of 255 must still give 30 characters.
  file[0] = '\xFF';
  file[31] = '\xFF';
  WriteFile(dir + "/USERS.DAT", file);
  TopTable t;
  ScanUsers(DosPath("USERS.DAT"), false, &t);
  EXPECT_EQ(t[0].handle, std::string(30, 'h'));
  EXPECT_EQ(t[0].location.size(), 30u);
}

TEST_F(UserScanTest, EmptyFileGivesAnEmptyTable) {
  WriteFile(dir + "/USERS.DAT", "");
  TopTable t;
  ScanUsers(DosPath("USERS.DAT"), true, &t);
  EXPECT_EQ(Handles(t), Padded({}));
}

TEST_F(UserScanTest, DownloadRankingUsesDownloadCounts) {
  // The uploader's single downloaded byte is enough for second place; ranking by uploads would
  // turn the two around.
  WriteUsers({{"uploader", "", 900, 9, 1, 1, 1, 0}, {"downloader", "", 1, 1, 800, 8, 1, 0}});
  TopTable t;
  ScanUsers(DosPath("USERS.DAT"), true, &t);
  EXPECT_EQ(Handles(t), Padded({"downloader", "uploader"}));
  EXPECT_EQ(t[0].files, 8);
}

// The file is read in whole records: each record comes from one read, never put
// together from two reads of a file the BBS may be rewriting meanwhile.
TEST_F(UserScanTest, EveryReadTakesWholeRecords) {
  std::vector<TestUser> users;
  for (int i = 0; i < 600; ++i) users.push_back({"user" + std::to_string(i), "", i, 1, 0, 0, 1, 0});
  WriteUsers(users);
  std::vector<size_t> asked;
  // Notes the size asked for in every read; returning kDosOk lets the call go ahead, as the filled
  // table below shows.
  pc::SetDosCallWatcher([&](pc::DosCall* call) {
    if (call->kind == pc::DosCall::kRead) asked.push_back(call->size);
    return int{pc::kDosOk};
  });
  TopTable t;
  ScanUsers(DosPath("USERS.DAT"), false, &t);
  // The watcher refers to the local list, so it has to be removed before the test returns.
  pc::SetDosCallWatcher(nullptr);
  // The largest count stands in the last record, so this also shows that the scan reached the end
  // of the file.
  EXPECT_EQ(t[0].handle.substr(0, 7), "user599");
  ASSERT_GE(asked.size(), 3u);  // 600 records do not fit in one buffer
  for (size_t size : asked) EXPECT_EQ(size % 1000, 0u) << size;
}

TEST_F(UserScanTest, UnreadableFileIsFatal) {
  // A directory in place of the file makes the scan end the program with the DOS error code
  // instead of returning an empty table.
  std::filesystem::create_directories(dir + "/USERS.DAT");
  TopTable t;
  EXPECT_EQ(ExitCodeOf([&] { ScanUsers(DosPath("USERS.DAT"), false, &t); }), pc::kDosAccessDenied);
}

}  // namespace

}  // namespace vellomar
