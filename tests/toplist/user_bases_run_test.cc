// The top list on other BBSes' user bases, the whole program on the local
// screen: an ENiGMA½ db directory and a Synchronet data directory built from
// their layouts, the month by the door's (virtual) clock, the month file's life
// (first run, later runs, the month's turn, a damaged file), and the errors for
// a base that is missing or damaged.
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "tests/faults/fault_loop.h"
#include "tests/toplist/toplist_bbs.h"
#include "tests/toplist/user_base_fixtures.h"
#include "toplist/month_file.h"
#include "toplist/toplist.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::ScreenRow;
using testing_support::ScreenText;
using testing_support::WriteFile;
using namespace user_base_testing;

constexpr int kTop = 3;
constexpr int Rank(int p) { return kTop + 2 + p; }
constexpr int kUpTotals = kTop + 19;
constexpr int kDownTotals = kTop + 20;
// The exit code for a user base that is there but cannot be read as one. The tables below write it
// as 13.
constexpr int kDamaged = 13;

std::string Row(int row) { return ScreenRow(row).substr(0, 79); }
// The full 79-column row of a rank nobody holds. Ranks below ten are written with a letter o in
// front, so Empty(5) starts with "| o5." and Empty(10) with "| 10.".
std::string Empty(int p) {
  return std::string("| ") + (p < 10 ? "o" + std::to_string(p) : std::to_string(p)) +
         ".                                         :             0       0       0 |";
}

// Adds to the small BBS a fixed time zone, a fixed date and the clean-up of the settings. The
// derived classes build a board under dir and point TOPLIST_USERS at it; a test then calls
// RunDoor, as often as it needs, and reads the screen.
class UserBaseRunTest : public toplist_testing::ToplistBbsTest {
 protected:
  void SetUp() override {
    ToplistBbsTest::SetUp();
    // The month is the local one: these tests run in UTC.
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one mean different things to the C library, so had_tz_ keeps them
    // apart for the restoring in TearDown.
    saved_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the changed TZ at once.
    tzset();
    // Mid-January 2027, so the month under test is 2027-01 until a test moves the clock.
    clock->Set(pc::DateTime{2027, 1, 15, 10, 0, 0, 0});
  }
  void TearDown() override {
    // Settings live in the process's environment and would otherwise reach the next test.
    for (const char* name : {"TOPLIST_USERS", "TOPLIST_RANK", "TOPLIST_MONTH_FILE", "SBBSCTRL"}) unsetenv(name);
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    ToplistBbsTest::TearDown();
  }
  int RunDoor(const std::vector<std::string>& args = {"1"}) { return Run(args, VellomarMain); }
  // Looks in the sysop's notices first and then on the screen; either place is enough.
  bool Noticed(const std::string& text) {
    for (const std::string& n : console->notices)
      if (n.find(text) != std::string::npos) return true;
    return ScreenText().find(text) != std::string::npos;
  }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

// ---- ENiGMA½ ----

class EnigmaRunTest : public UserBaseRunTest {
 protected:
  void MakeBoard() {
    // Ids follow the order of the list, and the events refer to them: Zappa is 1, Locked Out 5,
    // the long handle 6. The disabled user 3 and the inactive user 4 have events of 999999 and
    // 888888 bytes, enough for ranks 2 and 3 if their status were ignored. Users 7 and 8 have
    // large all-time figures but no events.
    MakeEnigmaDb(dir + "/db",
                 {
                     {"Zappa", "Neutral Zone", 2, 30, 9000000000, 90, 10, 1},
                     {"\xC3\x9Cn\xC3\xAF" "code \xC3\x9Cmlaut", "Z\xC3\xBCrich \xE2\x82\xAC", 2, 7, 1, 1, 0, 0},
                     {"Deleted One", "Gone", 0, 1, 1, 1, 1, 1},
                     {"Waiting", "Lobby", 1, 0, 1, 1, 1, 1},
                     {"Locked Out", "Outside", 3, 4, 1, 1, 1, 1},
                     {"A Very Long Handle Of Thirty Characters And More", "A location that is far longer than thirty",
                      2, 12, 1, 1, 0, 0},
                     {"Quiet Month", "Calm", 2, 99, 50000000, 500, 0, 0},
                     {"Biggest Ever", "Top", 2, 5, 9500000000, 95, 0, 0},
                 },
                 {
                     {"2027-01-10T12:00:00.000+00:00", 1, "ul_file_bytes", "1000000"},
                     {"2027-01-10T12:00:00.000+00:00", 1, "ul_files", "2"},
                     // 23:30 on the 31st in UTC, though its own date is February's.
                     {"2027-02-01T00:30:00.000+01:00", 1, "ul_file_bytes", "234567.0"},
                     {"2027-02-01T00:30:00.000+01:00", 1, "ul_files", "1"},
                     // Outside the month: December in UTC, and February.
                     {"2026-12-31T23:59:59.000+00:00", 1, "ul_file_bytes", "7777777"},
                     {"2027-01-01T00:30:00.000+01:00", 1, "ul_file_bytes", "5555555"},
                     {"2027-02-01T00:00:00.000+00:00", 1, "ul_file_bytes", "3333333"},
                     {"2027-01-03T08:00:00.000-05:00", 1, "dl_file_bytes", "600"},
                     {"2027-01-03T08:00:00.000-05:00", 1, "dl_files", "6"},
                     {"2027-01-05T01:02:03.000+00:00", 2, "ul_file_bytes", "5000"},
                     {"2027-01-05T01:02:03.000+00:00", 2, "ul_files", "1"},
                     {"2027-01-06T01:02:03.000+00:00", 3, "ul_file_bytes", "999999"},
                     {"2027-01-06T01:02:03.000+00:00", 4, "ul_file_bytes", "888888"},
                     {"2027-01-07T01:02:03.000+00:00", 5, "ul_file_bytes", "4000"},
                     {"2027-01-07T01:02:03.000+00:00", 5, "ul_files", "4"},
                     {"2027-01-08T01:02:03.000+00:00", 6, "ul_file_bytes", "5000"},
                     {"2027-01-08T01:02:03.000+00:00", 6, "ul_files", "2"},
                     {"2027-01-09T01:02:03.000+00:00", 6, "dl_file_bytes", "9000"},
                     {"2027-01-09T01:02:03.000+00:00", 6, "dl_files", "3"},
                 },
                 {321, 45, 3000000000, 6, 7000});
    setenv("TOPLIST_USERS", ("enigma:" + dir + "/db").c_str(), 1);
  }
};

TEST_F(EnigmaRunTest, MonthUploadsFromTheEventLog) {
  MakeBoard();
  ASSERT_EQ(RunDoor(), 0);
  // 1000000 + 234567 bytes in 2 + 1 files, both taken from January's events by UTC time. The calls
  // column is the all-time login count, as the log holds no calls for the month.
  EXPECT_EQ(Row(Rank(1)), "| o1. Zappa          Neutral Zone             :     1.234.567       3      30 |");
  // UTF-8 texts in code page 437; a character the PC lacks (the euro sign) is "?".
  EXPECT_EQ(Row(Rank(2)), "| o2. \x9An\x8B" "code \x9Amlaut Z\x81rich ?                 :         5.000       1       7 |");
  // A tie: the user with the lower id (read first) keeps the better rank.
  EXPECT_EQ(Row(Rank(3)), "| o3. A Very Long Ha A location that is far l :         5.000       2      12 |");
  // A locked account (status 3) is still ranked, unlike a disabled or inactive one.
  EXPECT_EQ(Row(Rank(4)), "| o4. Locked Out     Outside                  :         4.000       4       4 |");
  EXPECT_EQ(Row(Rank(5)), Empty(5));
  // The board's own totals; one past 32 bits shows as the largest.
  EXPECT_EQ(Row(kUpTotals), "| uP:   2.147.483.647 bYTES /      45 fILES   : vELLOMAR v1.o                 |");
  EXPECT_EQ(Row(kDownTotals).substr(0, 61), "| dOWN:         7.000 bYTES /       6 fILES   : cALLS:    321");
  // The first two are left out for their status, the other two because they have no events in
  // January.
  for (const char* absent : {"Deleted One", "Waiting", "Quiet Month", "Biggest Ever"})
    EXPECT_EQ(ScreenText().find(absent), std::string::npos) << absent;
}

TEST_F(EnigmaRunTest, MonthDownloads) {
  MakeBoard();
  ASSERT_EQ(RunDoor({"1", "1"}), 0);
  // Ranked by bytes, not files: 9000 bytes in 3 files stand before 600 bytes in 6.
  EXPECT_EQ(Row(Rank(1)), "| o1. A Very Long Ha A location that is far l :         9.000       3      12 |");
  EXPECT_EQ(Row(Rank(2)), "| o2. Zappa          Neutral Zone             :           600       6      30 |");
  EXPECT_EQ(Row(Rank(3)), Empty(3));
}

TEST_F(EnigmaRunTest, AllTimeFromTheProperties) {
  MakeBoard();
  setenv("TOPLIST_RANK", "total", 1);
  ASSERT_EQ(RunDoor(), 0);
  // Ranked by the 64-bit figures, both shown as the largest 32-bit one.
  EXPECT_EQ(Row(Rank(1)), "| o1. Biggest Ever   Top                      : 2.147.483.647      95       5 |");
  EXPECT_EQ(Row(Rank(2)), "| o2. Zappa          Neutral Zone             : 2.147.483.647      90      30 |");
  EXPECT_EQ(Row(Rank(3)), "| o3. Quiet Month    Calm                     :    50.000.000     500      99 |");
  // Three shown users have 1 byte each, and the lowest id, 2, wins the tie. The 20 characters
  // compared are the border, the rank and the 14 columns of the handle field.
  EXPECT_EQ(Row(Rank(4)).substr(0, 20), "| o4. \x9An\x8B" "code \x9Amlaut");
  EXPECT_EQ(ScreenText().find("Deleted One"), std::string::npos);
}

TEST_F(EnigmaRunTest, MissingOrDamagedDatabases) {
  // Each case builds its own damage in the directory it is given. Exit code 3 stands for a missing
  // directory, 2 for a missing file in a directory that exists, and 13 for a file that is there
  // but unusable.
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    int code;
    const char* told;
  } cases[] = {
      {"no db directory", [](const std::string&) {}, 3, "user.sqlite3"},
      {"no system database", [](const std::string& d) {
         MakeEnigmaDb(d, {{"A", "B"}}, {}, {});
         std::filesystem::remove(d + "/system.sqlite3");
       }, 2, "system.sqlite3: file not found"},
      {"not a database", [](const std::string& d) {
         MakeEnigmaDb(d, {{"A", "B"}}, {}, {});
         // Replaces a good database with bytes that lack SQLite's file header.
         WriteFile(d + "/user.sqlite3", std::string(4096, 'x'));
       }, 13, "user.sqlite3"},
      {"a table missing", [](const std::string& d) {
         MakeEnigmaDb(d, {{"A", "B"}}, {}, {});
         sqlite3* db = nullptr;
         sqlite3_open((d + "/system.sqlite3").c_str(), &db);
         Exec(db, "DROP TABLE user_event_log");
         sqlite3_close(db);
       }, 13, "it has no table user_event_log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // MakeEnigmaDb creates its tables without checking for old ones, so a database left from the
    // case before would make it fail.
    std::filesystem::remove_all(dir + "/db");
    c.make(dir + "/db");
    setenv("TOPLIST_USERS", ("enigma:" + dir + "/db").c_str(), 1);
    const int code = RunDoor();
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(Noticed(c.told)) << ScreenText();
    EXPECT_EQ(ScreenText().find("hANDLE"), std::string::npos) << "no report";
  }
}

// The BBS in the middle of a write: with ENiGMA's write-ahead log the door reads
// what was committed and the BBS's transaction goes on and commits (the door
// takes no write lock); a database in the older journal mode that the BBS keeps
// locked is waited for up to the busy time-out, then told (exit code 5).
TEST_F(EnigmaRunTest, TheBbsWritingAtTheSameMoment) {
  MakeBoard();
  sqlite3* bbs = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/db/system.sqlite3").c_str(), &bbs), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open while the door
  // runs. The new row would put Locked Out first, so the unchanged rank 1 shows that uncommitted
  // data is not read.
  Exec(bbs, "BEGIN IMMEDIATE; INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value)"
            " VALUES ('2027-01-11T00:00:00.000+00:00', 5, 'late', 'ul_file_bytes', '9999999')");
  ASSERT_EQ(RunDoor(), 0);
  EXPECT_EQ(Row(Rank(1)), "| o1. Zappa          Neutral Zone             :     1.234.567       3      30 |");
  // The commit succeeds only if the door has left no lock behind that stands in its way.
  EXPECT_EQ(sqlite3_exec(bbs, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(bbs);
  ASSERT_EQ(RunDoor(), 0);
  // 4000 + 9999999 = 10003999 bytes. The files stay at 4, since the late transaction logged bytes
  // but no ul_files event.
  EXPECT_EQ(Row(Rank(1)), "| o1. Locked Out     Outside                  :    10.003.999       4       4 |");
  sqlite3_close(bbs);

  ASSERT_EQ(sqlite3_open((dir + "/db/user.sqlite3").c_str(), &bbs), SQLITE_OK);
  // The journal mode has to change first: under a write-ahead log, even an exclusive transaction
  // lets readers in, and the door would not have to wait.
  Exec(bbs, "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; UPDATE user SET user_name = 'Renamed' WHERE id = 1");
  EXPECT_EQ(RunDoor(), 5);
  EXPECT_TRUE(Noticed("user.sqlite3: busy: the BBS held its lock for more than 2 seconds")) << ScreenText();
  Exec(bbs, "ROLLBACK");
  sqlite3_close(bbs);
}

// ---- Synchronet ----

class SynchronetRunTest : public UserBaseRunTest {
 protected:
  // The same seven users at two moments: Users(0) is the start of the month, and Users(30000) is
  // later, with Sysop at 130000 bytes instead of 100000. The deleted, inactive and quiet users
  // grow nine times as fast, by 270000, so they would lead the list if they were not left out.
  std::vector<SbbsUser> Users(uint64_t grown) {
    // Turns the growth in bytes into 0 or 1, so that file counts rise by a few and stay the same
    // when nothing has grown.
    const uint64_t more = grown > 0 ? 1 : 0;
    return {
        {"Sysop", "Home", 0, 500, 100000 + grown, 10 + 2 * more, 7, 1},
        {"Deleted", "Gone", kSbbsDeleted, 1, 9000000 + grown * 9, 9, 0, 0},
        {"Inactive", "Away", kSbbsInactive, 1, 8000000 + grown * 9, 9, 0, 0},
        {"Quietly", "Hidden", kSbbsQuiet, 1, 7000000 + grown * 9, 9, 0, 0},
        {"Tied", "Equal", 0, 3, 20000 + grown, 1 + more, 0, 0},
        {"\xC3\x9Cn\xC3\xAF" "code", "M\xC3\xBCnchen", 0, 4, grown / 2, grown > 0, 0, 0},
        {"A Very Long Handle Of Thirty Characters And More", "Far", 0, 6, 5, 5, grown * 3, 3 * more},
    };
  }
  // Can be called again in the same test: the files are overwritten, which moves the board on in
  // time. The statistics stay the same whatever the growth. TOPLIST_USERS names the data
  // directory, while dsts.ini lies in ctrl beside it.
  void MakeBoard(uint64_t grown) {
    MakeSynchronetBase(dir + "/sbbs", Users(grown), DstsIni(1234, 56, 5000000000, 78, 9000));
    setenv("TOPLIST_USERS", ("synchronet:" + dir + "/sbbs/data").c_str(), 1);
  }
  // The raw bytes, so that a test can compare, damage or put back the file as a whole.
  std::string MonthFile() { return ReadFile(dir + "/VELLOMAR.MON"); }
};

TEST_F(SynchronetRunTest, TheMonthIsTheGrowthSinceItsFirstRun) {
  // The first run of January: everyone's totals are the month's start.
  MakeBoard(0);
  ASSERT_EQ(RunDoor(), 0);
  // With the totals just taken as the start, everyone's growth is 0, and a user without growth
  // gets no rank.
  EXPECT_EQ(Row(Rank(1)), Empty(1));
  EXPECT_EQ(Row(kUpTotals), "| uP:   2.147.483.647 bYTES /      56 fILES   : vELLOMAR v1.o                 |");
  EXPECT_EQ(Row(kDownTotals).substr(0, 61), "| dOWN:         9.000 bYTES /      78 fILES   : cALLS:  1.234");
  MonthStart start;
  std::string why;
  ASSERT_TRUE(ParseMonthFile(MonthFile(), &start, &why)) << why;
  EXPECT_EQ(start.month, "2027-01");
  // Seven slots less the deleted one. The inactive and the quiet user are kept in the file
  // although the report does not show them.
  ASSERT_EQ(start.users.size(), 6u) << "every live slot, the deleted one left out";
  EXPECT_EQ(start.users[0].up_bytes, 100000u);

  // Later in the month, with a newcomer whose totals are all this month's.
  clock->Set(pc::DateTime{2027, 1, 20, 18, 0, 0, 0});
  std::vector<SbbsUser> users = Users(30000);
  // This user has no entry in the month file, so the start counts as zero and all 25000 bytes are
  // growth.
  users.push_back({"Newcomer", "New Town", 0, 1, 25000, 5, 0, 0});
  // Written directly, as MakeBoard would put back its fixed users and lose the newcomer.
  MakeSynchronetBase(dir + "/sbbs", users, DstsIni(1300, 60, 100, 80, 200));
  setenv("TOPLIST_USERS", ("synchronet:" + dir + "/sbbs/data").c_str(), 1);
  const std::string before = MonthFile();
  ASSERT_EQ(RunDoor(), 0);
  // 130000 - 100000 = 30000 bytes and 12 - 10 = 2 files, but the calls are the total of 500. Tied
  // has grown by the same 30000 and stands second because its slot comes later.
  EXPECT_EQ(Row(Rank(1)), "| o1. Sysop          Home                     :        30.000       2     500 |");
  EXPECT_EQ(Row(Rank(2)), "| o2. Tied           Equal                    :        30.000       1       3 |");
  EXPECT_EQ(Row(Rank(3)), "| o3. Newcomer       New Town                 :        25.000       5       1 |");
  EXPECT_EQ(Row(Rank(4)), "| o4. \x9An\x8B" "code        M\x81nchen                  :        15.000       1       4 |");
  // The long handle still has its 5 bytes from the month's start, so it has no growth in uploads
  // and stays off this list.
  EXPECT_EQ(Row(Rank(5)), Empty(5));
  for (const char* absent : {"Deleted", "Inactive", "Quietly"})
    EXPECT_EQ(ScreenText().find(absent), std::string::npos) << absent;
  EXPECT_EQ(MonthFile(), before) << "read, not written again";

  ASSERT_EQ(RunDoor({"1", "1"}), 0);
  // The downloads come from the same month file: 3 times 30000 bytes and 3 files. Sysop's 7 bytes
  // have not changed and give no rank.
  EXPECT_EQ(Row(Rank(1)), "| o1. A Very Long Ha Far                      :        90.000       3       6 |");

  // All time: the totals themselves.
  setenv("TOPLIST_RANK", "total", 1);
  ASSERT_EQ(RunDoor(), 0);
  EXPECT_EQ(Row(Rank(1)), "| o1. Sysop          Home                     :       130.000      12     500 |");
}

TEST_F(SynchronetRunTest, TheMonthsTurnStartsANewMonth) {
  MakeBoard(0);
  ASSERT_EQ(RunDoor(), 0);
  // The totals grow after January's last run, and the next run is already February's. The 30000
  // bytes therefore become part of February's start and are not shown as its growth.
  MakeBoard(30000);
  clock->Set(pc::DateTime{2027, 2, 1, 0, 0, 5, 0});
  ASSERT_EQ(RunDoor(), 0);
  EXPECT_EQ(Row(Rank(1)), Empty(1)) << "February starts from January's end";
  MonthStart start;
  std::string why;
  ASSERT_TRUE(ParseMonthFile(MonthFile(), &start, &why)) << why;
  EXPECT_EQ(start.month, "2027-02");
  EXPECT_EQ(start.users[0].up_bytes, 130000u);
}

TEST_F(SynchronetRunTest, ADamagedMonthFileIsRebuiltAndTold) {
  // Each entry turns a good month file into a bad one, from plain garbage to a single digit.
  const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> damages = {
      {"garbage", [](const std::string&) { return std::string("\x01\x02 not a month file"); }},
      {"cut off", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
      {"a changed figure", [](const std::string& good) {
         std::string bad = good;
         // Makes 100000 into 900000. The line still reads as a valid figure, so a check of the
         // form alone would accept it.
         bad[bad.find("100000")] = '9';
         return bad;
       }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    // Without the old file, the run below writes a good one for January, which is then damaged.
    std::filesystem::remove(dir + "/VELLOMAR.MON");
    MakeBoard(0);
    ASSERT_EQ(RunDoor(), 0);
    WriteFile(dir + "/VELLOMAR.MON", damage(MonthFile()));
    MakeBoard(30000);
    ASSERT_EQ(RunDoor(), 0);
    // The reason in the brackets differs with the damage, so the text before and after it is
    // checked separately.
    EXPECT_TRUE(Noticed("VELLOMAR.MON was damaged (")) << ScreenText();
    EXPECT_TRUE(Noticed("): rebuilt, this month counts from now")) << ScreenText();
    // The notice follows the report, which has moved up a row for it.
    EXPECT_NE(ScreenText().find(Empty(1)), std::string::npos) << "counted from now";
    // Sysop's growth of 30000 must not show, as it could only come from the start figures of the
    // damaged file.
    EXPECT_EQ(ScreenText().find("30.000"), std::string::npos);
    MonthStart start;
    std::string why;
    ASSERT_TRUE(ParseMonthFile(MonthFile(), &start, &why)) << why;
    // The new start holds the totals at the time of the rebuilding, not January's first 100000.
    EXPECT_EQ(start.users[0].up_bytes, 130000u);
  }
}

// Every file operation of a run at the month's turn fails in turn (an error, a
// short read): the door ends with the report or with the failing file named and
// its code, never otherwise, and the month file is whole afterwards, January's
// or February's.
TEST_F(SynchronetRunTest, EachFileOperationFailingInTurn) {
  MakeBoard(0);
  ASSERT_EQ(RunDoor(), 0);
  const std::string january = MonthFile();
  MakeBoard(30000);
  clock->Set(pc::DateTime{2027, 2, 1, 0, 0, 5, 0});
  size_t count = 0;
  {
    // Number 0 makes no operation fail: this run only records how many there are to go through.
    // The block ends the watcher before the loop sets up its own.
    faults::FaultWatcher all(0, faults::Fault::kError);
    ASSERT_EQ(RunDoor(), 0);
    count = all.ops().size();
  }
  // Guards against a watcher that recorded nothing, with which the loops below would pass without
  // testing anything.
  ASSERT_GT(count, 5u);
  for (faults::Fault fault : {faults::Fault::kError, faults::Fault::kShortRead}) {
    for (size_t n = 1; n <= count; ++n) {
      // Puts January's file back, since a run that succeeds leaves February's. Without this, later
      // rounds would not go through the month's turn.
      WriteFile(dir + "/VELLOMAR.MON", january);
      int code = 0;
      std::string what;
      {
        faults::FaultWatcher one(static_cast<int>(n), fault);
        code = RunDoor();
        if (one.failed()) what = std::string(faults::KindName(one.failed_op().kind)) + " " + one.failed_op().path;
      }
      SCOPED_TRACE(what + (fault == faults::Fault::kError ? " failing" : " short"));
      // (A lock on the node's file that another program holds: no door on the node, 1.)
      const bool node_held = code == 1 && what.rfind("lock ", 0) == 0 && what.find("NODE1.LCK") != std::string::npos;
      EXPECT_TRUE(code == 0 || code == kDamaged || code == 2 || code == 3 || code == 5 || code == 100 ||
                  code == 101 || node_held)
          << code;
      MonthStart start;
      std::string why;
      // Checked after failed runs too: an error in the middle of writing must leave the old file
      // or the complete new one, not a part of either.
      EXPECT_TRUE(ParseMonthFile(MonthFile(), &start, &why)) << why;
      EXPECT_TRUE(start.month == "2027-01" || start.month == "2027-02") << start.month;
    }
  }
}

TEST_F(SynchronetRunTest, MissingOrDamagedUserBase) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    int code;
    const char* told;
  } cases[] = {
      {"no user.tab", [](const std::string&) {}, 3, "user.tab"},
      {"a record without its line feed", [](const std::string& d) {
         std::string tab = UserTabLine({"One", "Here"}, 1) + UserTabLine({"Two", "There"}, 2);
         // Records are 1000 bytes long, so index 1999 is the last byte of the second one, its line
         // feed.
         tab[1999] = '\t';
         // Called without users to create the directories and good statistics; the prepared
         // user.tab then replaces the empty one.
         MakeSynchronetBase(d, {}, DstsIni(1, 1, 1, 1, 1));
         WriteFile(d + "/data/user/user.tab", tab);
       }, 13, "record 2: the record does not end in a line feed"},
      {"a figure that is no number", [](const std::string& d) {
         std::string tab = UserTabLine({"One", "Here", 0, 1, 77}, 1);
         // The tabs on both sides make sure that the whole field is matched. The replacement has
         // the same four characters, so the record keeps its length and the bad figure is its one
         // fault.
         tab.replace(tab.find("\t77\t"), 4, "\t7x\t");
         MakeSynchronetBase(d, {}, DstsIni(1, 1, 1, 1, 1));
         WriteFile(d + "/data/user/user.tab", tab);
       }, 13, "the field bytes uploaded (42) is not a number"},
      {"damaged statistics", [](const std::string& d) {
         MakeSynchronetBase(d, {{"One", "Here"}}, "[Total]\nLogons = lots\n");
       }, 13, "dsts.ini: [Total] Logons is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/sbbs");
    c.make(dir + "/sbbs");
    setenv("TOPLIST_USERS", ("synchronet:" + dir + "/sbbs/data").c_str(), 1);
    EXPECT_EQ(RunDoor(), c.code);
    EXPECT_TRUE(Noticed(c.told)) << ScreenText();
    EXPECT_EQ(ScreenText().find("hANDLE"), std::string::npos) << "no report";
  }
}

TEST_F(UserBaseRunTest, SettingsTheDoorCannotUseEndWithExitCode1) {
  // No user base is built here: the door has to refuse the setting itself and say how to write it.
  const struct {
    const char* name;
    const char* value;
    const char* told;
  } cases[] = {
      {"TOPLIST_USERS", "wildcat:/bbs", "write enigma:DIR"},
      {"TOPLIST_USERS", "enigma:", "the directory is missing"},
      {"TOPLIST_RANK", "weekly", "write month or total"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv(c.name, c.value, 1);
    EXPECT_EQ(RunDoor(), 1);
    EXPECT_TRUE(Noticed(c.told)) << ScreenText();
    // A bad TOPLIST_USERS left in place would end the run of the TOPLIST_RANK case with the wrong
    // message.
    unsetenv(c.name);
  }
}

}  // namespace

}  // namespace vellomar
