// `bbsfile check --users`: what the top list would read from another BBS's user
// base, through the bbsfile binary, on an ENiGMA½ db directory and a Synchronet
// data directory built in the test from their layouts. The whole report for each
// (the files, the month of this machine's clock, the users read and left out, the
// fifteen, the totals); Synchronet's month file as the top list left it (the real
// vellomar writes it), of another month, damaged and missing, never written by
// the check; and the refusals, each naming the file and the top list's exit code.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"
#include "tests/toplist/user_base_fixtures.h"
#include "toplist/month_file.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::WriteFile;
using namespace user_base_testing;

// The month of this machine's clock in UTC (the tests run the programs with
// TZ=UTC), as "YYYY-MM", and the first day of it and of the next one.
struct ThisMonth {
  std::string month, first, next;
};

ThisMonth Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const int y = tm.tm_year + 1900, m = tm.tm_mon + 1;
  char buf[3][64];  // room for any year and month the formats could write
  std::snprintf(buf[0], sizeof buf[0], "%04d-%02d", y, m);
  std::snprintf(buf[1], sizeof buf[1], "%04d-%02d-01 00:00:00", y, m);
  std::snprintf(buf[2], sizeof buf[2], "%04d-%02d-01 00:00:00", m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1);
  return {buf[0], buf[1], buf[2]};
}

// ENiGMA's time stamp of a moment `days_ago` days back, in UTC.
std::string Stamp(int days_ago) {
  const std::time_t t = std::time(nullptr) - days_ago * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+00:00", &tm);
  return buf;
}

// Every file under `root` with its bytes and modification time, to tell that a
// check changed nothing. SQLite's own files beside a database in WAL mode (-wal,
// -shm), which any reader of it makes while none is there, are left out.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    const auto ends = [&](const std::string& end) {
      return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (!e.is_regular_file() || ends(".sqlite3-wal") || ends(".sqlite3-shm")) continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    files[e.path().string()] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                               ReadFile(e.path().string());
  }
  return files;
}

class UserBaseCheckTest : public testing_support::MachineTest {
 protected:
  ProcessResult Check(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {testing_support::BbsfileBinary(), "check", "--users"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TZ=UTC");
    return RunProcess(argv, env, dir);
  }

  // ENiGMA: every kind of account, transfers in this month and long before it.
  void MakeEnigma() {
    MakeEnigmaDb(dir + "/db",
                 {{"Zappa", "Neutral Zone", 2, 30, 9000000000, 90, 10, 1},
                  {"Deleted One", "Gone", 0, 1, 0, 0, 0, 0},
                  {"Z\xC3\xBCrcher", "Z\xC3\xBCrich", 2, 7, 0, 0, 0, 0},
                  {"Waiting", "Lobby", 1, 1, 0, 0, 0, 0},
                  {"Locked Out", "Outside", 3, 4, 0, 0, 700, 7},
                  {"Long Ago", "Past", 2, 2, 0, 0, 0, 0},
                  {"Odd Status", "Nowhere", 9, 1, 0, 0, 0, 0}},
                 {{Stamp(0), 1, "ul_file_bytes", "1234567"}, {Stamp(0), 1, "ul_files", "3"},
                  {Stamp(45), 1, "ul_file_bytes", "99999999"}, {Stamp(0), 2, "ul_file_bytes", "88888888"},
                  {Stamp(0), 3, "ul_file_bytes", "5000"}, {Stamp(0), 3, "ul_files", "1"},
                  {Stamp(0), 4, "ul_file_bytes", "77777777"}, {Stamp(0), 5, "ul_file_bytes", "5000.0"},
                  {Stamp(0), 5, "ul_files", "2"}, {Stamp(0), 5, "dl_file_bytes", "300"},
                  {Stamp(0), 5, "dl_files", "1"}, {Stamp(45), 6, "ul_file_bytes", "4444"},
                  {Stamp(0), 7, "ul_file_bytes", "66666"}},
                 {321, 45, 3000000000, 6, 7000});
  }

  // Synchronet: a live user, the three kinds left out and a slot without a
  // name, a UTF-8 name and a long one; `grown` bytes added since.
  std::vector<SbbsUser> SbbsUsers(uint64_t grown) {
    const uint64_t more = grown > 0 ? 1 : 0;
    return {{"Sysop", "Home", 0, 500, 100000 + grown, 10 + 2 * more, 7, 1},
            {"Deleted", "Gone", kSbbsDeleted, 1, 9000000 + grown, 9, 0, 0},
            {"Inactive", "Away", kSbbsInactive, 1, 8000000 + grown, 9, 0, 0},
            {"Quietly", "Hidden", kSbbsQuiet, 1, 7000000 + grown, 9, 0, 0},
            {"", "", 0, 0, 0, 0, 0, 0},
            {"Z\xC3\xBCrcher", "Z\xC3\xBCrich", 0, 6, 5000 + grown, 1 + more, 0, 0},
            {"A Very Long Handle Of Thirty Characters And More", "Far", 0, 3, 20000 + grown / 2, 2 + more, 0, 0}};
  }
  void MakeSynchronet(std::vector<SbbsUser> users) {
    MakeSynchronetBase(dir + "/sbbs", users, DstsIni(1234, 56, 5000000000, 78, 9000));
  }
  std::string SbbsSetting() const { return "synchronet:" + dir + "/sbbs/data"; }

  // The top list itself, as a Synchronet BBS runs it from its DOOR32.SYS (a local
  // logon), in the test's directory.
  ProcessResult RunTopList() {
    WriteFile(dir + "/DOOR.INI", "LogDir = " + dir + "\r\nDataDir = " + dir + "\r\n");
    WriteFile(dir + "/DOOR32.SYS", "0\r\n0\r\n38400\r\nSynchronet 3.20a\r\n7\r\nJane Caller\r\nJaney\r\n50\r\n42\r\n1\r\n1\r\n");
    return RunProcess({VELLOMAR_BINARY},
                      {"DOOR_DROP=" + dir + "/DOOR32.SYS", "DOOR_INI=" + dir + "/DOOR.INI", "TOPLIST_USERS=" + SbbsSetting(),
                       "TZ=UTC", "DOOR_CONSOLE=none"},
                      dir);
  }
};

TEST_F(UserBaseCheckTest, EnigmaTheMonthsUploads) {
  MakeEnigma();
  const ThisMonth m = Now();
  const auto before = Tree(dir + "/db");
  const ProcessResult r = Check({}, {"TOPLIST_USERS=enigma:" + dir + "/db"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "user base     enigma:" + dir + "/db (TOPLIST_USERS)\n"
            "kind          ENiGMA\xC2\xBD, its db directory\n"
            "ranking       uploads, this month (TOPLIST_RANK=month)\n"
            "Files:\n"
            "  ok      users       " + dir + "/db/user.sqlite3\n"
            "  ok      log, totals " + dir + "/db/system.sqlite3\n"
            "month         " + m.month + ", the calendar month of this machine's clock in local time (TZ=UTC)\n"
            "  from        " + m.first + " (UTC " + m.first + ")\n"
            "  to          " + m.next + " (UTC " + m.next + "), not included\n"
            "  summed      the user_event_log entries ul_file_bytes and ul_files in it\n"
            "users         7 read: 3 ranked, 4 left out\n"
            "  deleted           1  account_status 0, disabled\n"
            "  inactive          1  account_status 1, awaiting the sysop\n"
            "  no account        1  no account_status, or one ENiGMA does not give\n"
            "  no month          1  no transfer logged in the month\n"
            "The fifteen (uploads, " + m.month + "), as the report shows them:\n"
            "  rank         bytes   files   calls  handle                         location\n"
            "     1     1.234.567       3      30  Zappa                          Neutral Zone\n"
            "     2         5.000       1       7  Z\xC3\xBCrcher                        Z\xC3\xBCrich\n"
            "     3         5.000       2       4  Locked Out                     Outside\n"
            "  ranks 4 to 15: empty\n"
            "Totals, as the report's last lines show them:\n"
            "  up          2.147.483.647 (3000000000 in the base) bytes, 45 files\n"
            "  down        7.000 bytes, 6 files\n"
            "  calls       321\n"
            "The top list can rank from this base.\n");
  EXPECT_EQ(Tree(dir + "/db"), before) << "the databases are only read";
}

// The ranking and the month the settings choose: the download ranking, all
// time, a time zone west of UTC that moves the month's moments.
TEST_F(UserBaseCheckTest, EnigmaDownloadsAllTimeAndTheTimeZone) {
  MakeEnigma();
  const std::string users = "enigma:" + dir + "/db";
  ProcessResult r = Check({users, "--download"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& line :
       {"user base     " + users + " (the command line)\n", std::string("ranking       downloads, this month"),
        std::string("  summed      the user_event_log entries dl_file_bytes and dl_files in it\n"),
        std::string("     1           300       1       4  Locked Out                     Outside\n"),
        std::string("  ranks 2 to 15: empty\n")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

  r = Check({"--download", users}, {"TOPLIST_RANK=total"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* line : {"ranking       downloads, all time (TOPLIST_RANK=total)\n",
                           "month         none: all time, the properties dl_total_bytes and dl_total_count\n",
                           "users         7 read: 4 ranked, 3 left out\n",
                           "     1           700       7       4  Locked Out                     Outside\n",
                           "     2            10       1      30  Zappa                          Neutral Zone\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_EQ(r.out.find("no month "), std::string::npos) << r.out;

  r = Check({users}, {"TOPLIST_RANK=total"});
  EXPECT_NE(r.out.find("     1 2.147.483.647      90      30  Zappa                          Neutral Zone\n"
                       "        (9000000000 bytes in the base)\n"),
            std::string::npos)
      << r.out;

  r = RunProcess({testing_support::BbsfileBinary(), "check", "--users", users}, {"TZ=EST5"}, dir);
  const ThisMonth m = Now();
  EXPECT_NE(r.out.find("(TZ=EST5)\n  from        " + m.first + " (UTC " + m.first.substr(0, 11) + "05:00:00)\n"),
            std::string::npos)
      << r.out;
}

// The month file as the top list's first run of the month left it, then the
// users' growth: the check ranks by it as the next run would, and leaves every
// file as it was.
TEST_F(UserBaseCheckTest, SynchronetTheGrowthSinceTheMonthFile) {
  MakeSynchronet(SbbsUsers(0));
  ProcessResult run = RunTopList();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<SbbsUser> users = SbbsUsers(30000);
  users.push_back({"Newcomer", "New Town", 0, 1, 25000, 5, 0, 0});
  MakeSynchronet(users);
  const ThisMonth m = Now();
  const auto before = Tree(dir);
  const ProcessResult r = Check({}, {"TOPLIST_USERS=" + SbbsSetting()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "user base     " + SbbsSetting() + " (TOPLIST_USERS)\n"
            "kind          Synchronet, its data directory; ctrl: " + dir + "/sbbs/ctrl (beside it)\n"
            "ranking       uploads, this month (TOPLIST_RANK=month)\n"
            "Files:\n"
            "  ok      users       " + dir + "/sbbs/data/user/user.tab\n"
            "  ok      totals      " + dir + "/sbbs/ctrl/dsts.ini\n"
            "  ok      month file  VELLOMAR.MON -> " + dir + "/VELLOMAR.MON\n"
            "month         " + m.month + ", the growth since the month file's start of it (nothing written by this check)\n"
            "  month file  holds the start of " + m.month + " (5 users): each user ranks by what they added since\n"
            "users         8 read: 4 ranked, 4 left out\n"
            "  deleted           2  a deleted slot, or one without a name\n"
            "  inactive          1  the inactive flag\n"
            "  hidden            1  quiet mode, kept out of the BBS's lists of callers\n"
            "The fifteen (uploads, " + m.month + "), as the report shows them:\n"
            "  rank         bytes   files   calls  handle                         location\n"
            "     1        30.000       2     500  Sysop                          Home\n"
            "     2        30.000       1       6  Z\xC3\xBCrcher                        Z\xC3\xBCrich\n"
            "     3        25.000       5       1  Newcomer                       New Town\n"
            "     4        15.000       1       3  A Very Long Handle Of Thirty C Far\n"
            "  ranks 5 to 15: empty\n"
            "Totals, as the report's last lines show them:\n"
            "  up          2.147.483.647 (5000000000 in the base) bytes, 56 files\n"
            "  down        9.000 bytes, 78 files\n"
            "  calls       1.234\n"
            "The top list can rank from this base.\n");
  EXPECT_EQ(Tree(dir), before) << "nothing written, the month file neither";

  // All time: no month file read; the totals themselves.
  const ProcessResult total = Check({SbbsSetting()}, {"TOPLIST_RANK=total"});
  EXPECT_EQ(total.exit_code, 0) << total.err;
  EXPECT_EQ(total.out.find("VELLOMAR.MON"), std::string::npos) << total.out;
  EXPECT_NE(total.out.find("month         none: all time, the totals in user.tab; no month file is used\n"
                           "users         8 read: 4 ranked, 4 left out\n"),
            std::string::npos)
      << total.out;
  EXPECT_NE(total.out.find("     1       130.000      12     500  Sysop"), std::string::npos) << total.out;
}

// The month file the next run of the top list would write or rewrite: not there
// (the check does not make it), of another month, damaged. The check tells it and
// that the table will be empty, and changes no byte; the top list then does write
// it, so it was the check that held back.
TEST_F(UserBaseCheckTest, SynchronetMonthFileNeverWrittenByTheCheck) {
  MakeSynchronet(SbbsUsers(30000));
  const ThisMonth m = Now();
  MonthStart december;
  december.month = "1999-12";
  december.users = {{1, "Sysop", 5, 1, 0, 0}};
  const struct {
    const char* what;
    std::string file;  // "" for none
    std::string told;
  } cases[] = {
      {"none", "",
       "  absent  month file  VELLOMAR.MON -> " + dir + "/VELLOMAR.MON (the next run of the top list writes it)\n"
       "month         " + m.month + ", the growth since the month file's start of it (nothing written by this check)\n"
       "  month file  no month yet: the next run of the top list writes every user's totals as the start of " +
           m.month + ", so its table is empty\n"},
      {"another month", FormatMonthFile(december),
       "  month file  holds 1999-12 (1 users): the next run of the top list starts " + m.month +
           " from every user's totals then, so its table is empty\n"},
      {"damaged", "VELLOMAR MONTH 1\nMONTH 2027-0",
       "  month file  damaged (it is cut off (no line end at its end)): the next run of the top list rebuilds it as "
       "the start of " + m.month + " and tells the sysop, so its table is empty\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir + "/VELLOMAR.MON");
    if (!c.file.empty()) WriteFile(dir + "/VELLOMAR.MON", c.file);
    const auto before = Tree(dir);
    const ProcessResult r = Check({SbbsSetting()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ranks 1 to 15: empty\n"), std::string::npos) << r.out;
    EXPECT_EQ(Tree(dir), before);
    EXPECT_EQ(std::filesystem::exists(dir + "/VELLOMAR.MON"), !c.file.empty());
  }
  ASSERT_EQ(RunTopList().exit_code, 0);
  MonthStart start;
  std::string why;
  ASSERT_TRUE(ParseMonthFile(ReadFile(dir + "/VELLOMAR.MON"), &start, &why)) << why;
  EXPECT_EQ(start.month, m.month);
}

// The settings the top list reads besides TOPLIST_USERS: the month file by a DOS
// path through the drive mapping, the ctrl directory from SBBSCTRL.
TEST_F(UserBaseCheckTest, SynchronetMonthFileAndCtrlFromTheSettings) {
  MakeSynchronet(SbbsUsers(0));
  std::filesystem::create_directories(dir + "/elsewhere");
  WriteFile(dir + "/elsewhere/dsts.ini", DstsIni(77, 1, 2, 3, 4));
  const ProcessResult r = Check({SbbsSetting()}, {"TOPLIST_MONTH_FILE=D:\\TOP.MON", "DOOR_DRIVE_D=" + dir,
                                                  "SBBSCTRL=" + dir + "/elsewhere"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& line :
       {"ctrl: " + dir + "/elsewhere (SBBSCTRL)\n", "  ok      totals      " + dir + "/elsewhere/dsts.ini\n",
        "  absent  month file  D:\\TOP.MON -> " + dir + "/TOP.MON (the next run of the top list writes it)\n",
        std::string("  calls       77\n")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/TOP.MON"));

  // No statistics file: the totals count 0, as in the top list.
  std::filesystem::remove(dir + "/sbbs/ctrl/dsts.ini");
  const ProcessResult bare = Check({SbbsSetting()});
  EXPECT_EQ(bare.exit_code, 0) << bare.err;
  EXPECT_NE(bare.out.find("  absent  totals      " + dir + "/sbbs/ctrl/dsts.ini (the totals count 0)\n"),
            std::string::npos)
      << bare.out;
  EXPECT_NE(bare.out.find("  up          0 bytes, 0 files\n"), std::string::npos) << bare.out;
}

// A base the top list cannot use: the report's last line names the file, what is
// wrong and the code the top list would end with; exit 1. A setting it refuses
// likewise, in its words.
TEST_F(UserBaseCheckTest, MissingOrDamagedBasesAndRefusedSettings) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string users;  // "@" stands for the test's directory, here and below
    std::string env;
    std::string last_line;
  } cases[] = {
      {"no db directory", [](const std::string&) {}, "enigma:@/db", "",
       "WRONG   user base @/db/user.sqlite3: path not found (the top list ends with exit code 3)"},
      {"not a database", [](const std::string& d) {
         MakeEnigmaDb(d + "/db", {{"A", "B"}}, {}, {});
         WriteFile(d + "/db/user.sqlite3", std::string(4096, 'x'));
       }, "enigma:@/db", "",
       "WRONG   user base @/db/user.sqlite3: file is not a database (the top list ends with exit code 13)"},
      {"a table missing", [](const std::string& d) {
         MakeEnigmaDb(d + "/db", {{"A", "B"}}, {}, {});
         sqlite3* db = nullptr;
         sqlite3_open((d + "/db/system.sqlite3").c_str(), &db);
         Exec(db, "DROP TABLE user_event_log");
         sqlite3_close(db);
       }, "enigma:@/db", "",
       "WRONG   user base @/db/system.sqlite3: it has no table user_event_log (the top list ends with exit code 13)"},
      {"no user.tab", [](const std::string&) {}, "synchronet:@/sbbs/data", "",
       "WRONG   user base @/sbbs/data/user/user.tab: path not found (the top list ends with exit code 3)"},
      {"a record without its line feed", [](const std::string& d) {
         MakeSynchronetBase(d + "/sbbs", {}, DstsIni(1, 1, 1, 1, 1));
         std::string tab = UserTabLine({"One", "Here"}, 1) + UserTabLine({"Two", "There"}, 2);
         tab[1999] = '\t';
         WriteFile(d + "/sbbs/data/user/user.tab", tab);
       }, "synchronet:@/sbbs/data", "",
       "WRONG   user base @/sbbs/data/user/user.tab: record 2: the record does not end in a line feed (the top "
       "list ends with exit code 13)"},
      {"damaged statistics", [](const std::string& d) {
         MakeSynchronetBase(d + "/sbbs", {{"One", "Here"}}, "[Total]\nLogons = lots\n");
       }, "synchronet:@/sbbs/data", "",
       "WRONG   user base @/sbbs/ctrl/dsts.ini: [Total] Logons is not a number: \"lots\" (the top list ends with "
       "exit code 13)"},
      {"a month file that is a directory", [](const std::string& d) {
         MakeSynchronetBase(d + "/sbbs", {{"One", "Here"}}, DstsIni(1, 1, 1, 1, 1));
         std::filesystem::create_directories(d + "/sbbs/MONTH");
       }, "synchronet:@/sbbs/data", "TOPLIST_MONTH_FILE=@/sbbs/MONTH",
       "  WRONG   month file  @/sbbs/MONTH (not a file)\n"
       "WRONG   user base @/sbbs/MONTH: file access denied (the top list ends with exit code 5)"},
      {"a rank the top list refuses", [](const std::string&) {}, "enigma:@/db", "TOPLIST_RANK=weekly",
       "WRONG   TOPLIST_RANK=weekly: write month or total (the top list ends with exit code 1)"},
      {"a kind the top list refuses", [](const std::string&) {}, "wildcat:@/bbs", "",
       "WRONG   TOPLIST_USERS=wildcat:@/bbs: write enigma:DIR (ENiGMA's db directory) or synchronet:DIR "
       "(Synchronet's data directory) (the top list ends with exit code 1)"},
  };
  const auto InDir = [&](std::string text) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/db");
    std::filesystem::remove_all(dir + "/sbbs");
    c.make(dir);
    std::vector<std::string> env;
    if (!c.env.empty()) env.push_back(InDir(c.env));
    const ProcessResult r = Check({InDir(c.users)}, env);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string last = InDir(c.last_line);
    ASSERT_GE(r.out.size(), last.size() + 1) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - last.size() - 1), last + "\n") << r.out;
  }
}

TEST_F(UserBaseCheckTest, NoBaseNamedAndTheCommandLine) {
  ProcessResult r = Check({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "user base     (TOPLIST_USERS is not set)\n"
            "none: the top list ranks this BBS's USERS.DAT (`bbsfile check <node>` shows its files); name a base "
            "with TOPLIST_USERS or `bbsfile check --users enigma:DIR`\n");
  r = Check({"/srv/enigma/db"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "bbsfile: check --users: name the base as enigma:DIR or synchronet:DIR, not \"/srv/enigma/db\"\n");
  r = Check({"enigma:/a", "enigma:/b"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("check takes --users and at most 1 arguments"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace

}  // namespace vellomar
