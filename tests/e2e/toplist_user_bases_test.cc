// The top list run as a sysop of another BBS runs it: the BBS writes DOOR32.SYS
// and hands the door its caller's connected socket (a shell that connects to the
// test, the caller, on descriptor 5), the user base is the BBS's own (an ENiGMA½
// db directory, a Synchronet data directory, built in the test), no KOLTAN file
// exists; the report reaches the caller and the sysop's terminal (tmux). Then the
// month file of a Synchronet BBS under several nodes starting at once, and a
// damaged one.
#include <ctime>
#include <thread>

#include "tests/e2e/sample_door_rig.h"
#include "tests/toplist/user_base_fixtures.h"
#include "toplist/month_file.h"

namespace vellomar {

namespace e2e {
namespace {

using namespace user_base_testing;

// ENiGMA's time stamp of a moment `days_ago` days back, in UTC.
std::string Stamp(int days_ago) {
  std::time_t t = std::time(nullptr) - days_ago * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+00:00", &tm);
  return buf;
}

// The row of the caller's screen that begins with `start` (UTF-8, trailing
// blanks left off), or "".
std::string CallerRow(const testing_support::CallerScreen& screen, const std::string& start) {
  for (int row = 1; row <= 25; ++row) {
    std::string text = screen.Row(row);
    if (text.rfind(start, 0) != 0) continue;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  return "";
}

class UserBaseDoorTest : public SampleDoorTest {
 protected:
  // The other BBS: a DOOR32.SYS for node `node` naming descriptor 5 (comm type 2)
  // or a local logon (0), the door's settings file, the shell that runs the door.
  void WriteDropFiles(int comm_type, int node = 1) {
    testing_support::WriteFile(dir + "/DOOR.INI", "TextDir = " + dir + "\r\nStringDir = " + dir + "\r\nLogDir = " +
                                                      dir + "\r\nDataDir = " + dir + "\r\n");
    testing_support::WriteFile(dir + "/DOOR32.SYS." + std::to_string(node),
                               std::to_string(comm_type) + "\r\n" + (comm_type ? "5" : "0") +
                                   "\r\n38400\r\nSynchronet 3.20a\r\n7\r\nJane Caller\r\n"
                                   "Janey\r\n50\r\n42\r\n1\r\n" + std::to_string(node) + "\r\n");
  }
  std::vector<std::string> DoorEnv(const std::string& users, int node = 1) const {
    return {"DOOR_DROP=" + dir + "/DOOR32.SYS." + std::to_string(node), "DOOR_INI=" + dir + "/DOOR.INI",
            "TOPLIST_USERS=" + users, "TZ=UTC"};
  }
  // Runs the door in a terminal as the other BBS does, its caller on the socket.
  void StartDoor(const std::string& users, const std::string& args, const std::string& extra_env = "") {
    WriteDropFiles(2);
    std::string env;
    for (const std::string& e : DoorEnv(users)) env += "'" + e + "' ";
    testing_support::WriteFile(dir + "/bbs.sh", "cd '" + dir + "' || exit 9\n"
                                                "exec 5<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) +
                                                    "\n"
                                                    "env " + env + extra_env + " DOOR_CONSOLE=tty '" +
                                                    VELLOMAR_BINARY + "' " + args + "\n"
                                                    "echo $? > '" + dir + "/exit-code'\n"
                                                    "sleep 30\n");
    pane = std::make_unique<testing_support::TmuxPane>(80, 25);
    ASSERT_TRUE(pane->Start("exec bash '" + dir + "/bbs.sh'"));
    ASSERT_TRUE(caller.Accept(listener, 10000)) << pane->Capture();
  }
  // The rows on the caller's screen and the sysop's once the report is there.
  void ExpectRows(const std::vector<std::string>& rows) {
    ASSERT_TRUE(caller.WaitFor("cALL aGAIN sOON")) << caller.Plain();
    EXPECT_EQ(WaitExit(), 0);
    const auto screen = caller.Screen();
    for (const std::string& row : rows) {
      EXPECT_EQ(CallerRow(*screen, row.substr(0, 5)), row) << screen->Text();
      EXPECT_TRUE(pane->WaitFor(row.substr(0, 40), 5000)) << pane->Capture();
    }
  }
};

TEST_F(UserBaseDoorTest, EnigmaFromItsDoor32Sys) {
  MakeEnigmaDb(dir + "/db",
               {{"Zappa", "Neutral Zone", 2, 30, 9000000000, 90, 0, 0},
                {"Deleted One", "Gone", 0, 1, 0, 0, 0, 0},
                {"Z\xC3\xBC" "rcher", "Z\xC3\xBCrich", 2, 7, 0, 0, 0, 0},
                {"Waiting", "Lobby", 1, 1, 0, 0, 0, 0},
                {"Same Bytes", "Here", 2, 3, 0, 0, 0, 0}},
               {{Stamp(0), 1, "ul_file_bytes", "1234567"}, {Stamp(0), 1, "ul_files", "3"},
                {Stamp(45), 1, "ul_file_bytes", "99999999"}, {Stamp(0), 2, "ul_file_bytes", "88888888"},
                {Stamp(0), 3, "ul_file_bytes", "5000"}, {Stamp(0), 3, "ul_files", "1"},
                {Stamp(0), 4, "ul_file_bytes", "77777777"}, {Stamp(0), 5, "ul_file_bytes", "5000"},
                {Stamp(0), 5, "ul_files", "2"}},
               {321, 45, 3000000000, 6, 7000});
  StartDoor("enigma:" + dir + "/db", "1");
  ExpectRows({"| o1. Zappa          Neutral Zone             :     1.234.567       3      30 |",
              "| o2. Z\u00fcrcher        Z\u00fcrich                   :         5.000       1       7 |",
              "| o3. Same Bytes     Here                     :         5.000       2       3 |",
              "| o4.                                         :             0       0       0 |",
              "| uP:   2.147.483.647 bYTES /      45 fILES   : vELLOMAR v1.o                 |"});
  for (const char* absent : {"Deleted One", "Waiting", "99.999.999"})
    EXPECT_EQ(caller.Plain().find(absent), std::string::npos) << absent;
}

TEST_F(UserBaseDoorTest, SynchronetAllTimeFromItsDoor32Sys) {
  MakeSynchronetBase(dir + "/sbbs",
                     {{"Sysop", "Home", 0, 500, 130000, 12, 7, 1},
                      {"Deleted", "Gone", kSbbsDeleted, 1, 9000000, 9, 0, 0},
                      {"Inactive", "Away", kSbbsInactive, 1, 8000000, 9, 0, 0},
                      {"Quietly", "Hidden", kSbbsQuiet, 1, 7000000, 9, 0, 0},
                      {"Downloader", "Far", 0, 6, 5, 5, 90000, 3}},
                     DstsIni(1234, 56, 5000, 78, 9000));
  StartDoor("synchronet:" + dir + "/sbbs/data", "1 1", "TOPLIST_RANK=total");
  ExpectRows({"| o1. Downloader     Far                      :        90.000       3       6 |",
              "| o2. Sysop          Home                     :             7       1     500 |",
              "| o3.                                         :             0       0       0 |",
              "| dOWN:         9.000 bYTES /      78 fILES   : cALLS:  1.234 cALL aGAIN sOON |"});
  EXPECT_NE(caller.Plain().find("dOWN bYTES"), std::string::npos);
}

// Nodes 1 to 6 start the top list at the same moment in a month the month file
// has not seen: each ends with its report, the file is whole and holds the
// totals as they were. A damaged file is rebuilt and the sysop told.
TEST_F(UserBaseDoorTest, MonthFileUnderNodesStartingAtOnceAndDamaged) {
  MakeSynchronetBase(dir + "/sbbs", {{"Sysop", "Home", 0, 500, 130000, 12, 7, 1}, {"Other", "There", 0, 2, 10, 1}},
                     DstsIni(1, 1, 1, 1, 1));
  constexpr int kNodes = 6;
  std::vector<testing_support::ProcessResult> results(kNodes);
  std::vector<std::thread> nodes;
  for (int n = 1; n <= kNodes; ++n) WriteDropFiles(0, n);
  for (int n = 1; n <= kNodes; ++n) {
    nodes.emplace_back([&, n] {
      std::vector<std::string> env = DoorEnv("synchronet:" + dir + "/sbbs/data", n);
      env.push_back("DOOR_CONSOLE=none");
      results[n - 1] = testing_support::RunProcess({VELLOMAR_BINARY}, env, dir);
    });
  }
  for (std::thread& t : nodes) t.join();
  for (int n = 0; n < kNodes; ++n) {
    EXPECT_EQ(results[n].exit_code, 0) << results[n].err;
    EXPECT_NE(results[n].err.find("ended: report sent, the caller's line: none: a local logon"), std::string::npos)
        << results[n].err;
    EXPECT_NE(results[n].err.find("(exit code 0)"), std::string::npos) << results[n].err;
    EXPECT_EQ(results[n].err.find("Month file"), std::string::npos) << results[n].err;
  }
  MonthStart start;
  std::string why;
  ASSERT_TRUE(ParseMonthFile(testing_support::ReadFile(dir + "/VELLOMAR.MON"), &start, &why)) << why;
  ASSERT_EQ(start.users.size(), 2u);
  EXPECT_EQ(start.users[0].up_bytes, 130000u);

  testing_support::WriteFile(dir + "/VELLOMAR.MON", "VELLOMAR MONTH 1\nMONTH 2027-0");
  std::vector<std::string> env = DoorEnv("synchronet:" + dir + "/sbbs/data", 1);
  env.push_back("DOOR_CONSOLE=none");
  const testing_support::ProcessResult r = testing_support::RunProcess({VELLOMAR_BINARY}, env, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("VELLOMAR.MON was damaged (it is cut off (no line end at its end)): rebuilt"),
            std::string::npos)
      << r.err;
  ASSERT_TRUE(ParseMonthFile(testing_support::ReadFile(dir + "/VELLOMAR.MON"), &start, &why)) << why;
}

// A user base that is not there: the door says which file and ends with its code.
TEST_F(UserBaseDoorTest, MissingUserBaseIsToldWithItsPath) {
  WriteDropFiles(0);
  std::vector<std::string> env = DoorEnv("synchronet:" + dir + "/nowhere/data");
  env.push_back("DOOR_CONSOLE=none");
  const testing_support::ProcessResult r = testing_support::RunProcess({VELLOMAR_BINARY}, env, dir);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("User base " + dir + "/nowhere/data/user/user.tab: path not found"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
