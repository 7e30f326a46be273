// Every way a start-up fails and every fatal file error, through the real binary
// on a temporary BBS, headless: the sysop's notice on standard error and the exit
// code the BBS gets back.
#include <sys/stat.h>

#include <fstream>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::DoorBinary;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Compared whole with the first text on standard error, so a change of the door's banner has to be
// made here too.
constexpr char kBanner[] = "Vellomar Door Framework v1.0 - multinode BBS door support";

// The fixture's SetUp gives each test its own fresh BBS in `dir`, on the default line of a local
// logon. A test damages that BBS, runs the door once or more and reads what comes back.
class DoorFailuresTest : public e2e::BbsTest {
 protected:
  // `args` leaves out the program name, which is put in front here. `env` is taken by value so
  // that the console setting can be added without touching the caller's list.
  ProcessResult Door(const std::vector<std::string>& args, std::vector<std::string> env) {
    env.push_back("DOOR_CONSOLE=none");
    std::vector<std::string> argv{DoorBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, env, dir);
  }
  // Reads the whole file, cuts it in memory and writes it back. resize() also grows a string, with
  // zero bytes, so `size` has to be below the file's real length for the file to become short.
  void Truncate(const std::string& name, size_t size) {
    std::string bytes = testing_support::ReadFile(dir + "/" + name);
    bytes.resize(size);
    testing_support::WriteFile(dir + "/" + name, bytes);
  }
};

TEST_F(DoorFailuresTest, StartUpFailuresGiveTheirNoticeAndExitCode1) {
  // An unset KOLTAN and an empty one have to give the same notice. The node cases cover both ends
  // just outside 1 to 225, a sign, a letter and a number too long for an integer.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string third_line;
    std::string hint = "";  // the platform's line after it, when the test names it
  } cases[] = {
      {{"1"}, {}, "■ Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)"},
      {{"1"}, {"KOLTAN="}, "■ Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)"},
      {{}, {"KOLTAN=" + dir}, "■ Nodenumber expected on Commandline [1-225]"},
      {{"0"}, {"KOLTAN=" + dir}, "■ Nodenumber expected on Commandline [1-225]"},
      {{"226"}, {"KOLTAN=" + dir}, "■ Nodenumber expected on Commandline [1-225]"},
      {{"-1"}, {"KOLTAN=" + dir}, "■ Nodenumber expected on Commandline [1-225]"},
      {{"x"}, {"KOLTAN=" + dir}, "■ Nodenumber expected on Commandline [1-225]"},
      {{"99999999999999999999"}, {"KOLTAN=" + dir}, "■ Nodenumber expected on Commandline [1-225]"},
      {{"3"}, {"KOLTAN=" + dir}, "■ " + dir + "/CONFIG.3 does not exist!",
       "■ KOLTAN=" + dir + ": " + dir + " holds no CONFIG.3: KOLTAN names the BBS's home directory, where "
       "CONFIG.<node> is"},
      {{"3"}, {"KOLTAN=" + dir + "\\"}, "■ " + dir + "/CONFIG.3 does not exist!",
       "■ KOLTAN=" + dir + "\\: " + dir + " holds no CONFIG.3: KOLTAN names the BBS's home directory, where "
       "CONFIG.<node> is"},
      {{"3"}, {"KOLTAN=" + dir + "/nowhere"}, "■ " + dir + "/nowhere/CONFIG.3 does not exist!",
       "■ KOLTAN=" + dir + "/nowhere: the directory " + dir + "/nowhere does not exist"},
      {{"3"}, {"KOLTAN=" + dir + "/USERS.DAT"}, "■ " + dir + "/USERS.DAT/CONFIG.3 does not exist!",
       "■ KOLTAN=" + dir + "/USERS.DAT: " + dir + "/USERS.DAT is not a directory"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Door(c.args, c.env);
    SCOPED_TRACE(c.third_line);
    EXPECT_EQ(r.exit_code, 1);
    // Banner, rule of 76 "─", the message, and how the run ended; each line stamped
    // with the node as argument 1 gives it (none when it is no number).
    std::string rule;
    // The rule is built by appending because "─" takes several bytes in UTF-8, which the fill
    // constructor of std::string cannot repeat.
    for (int i = 0; i < 76; ++i) rule += "─";
    std::string node = c.args.empty() ? "?" : c.args[0];
    // Works out the node of the line stamps: "-1" and "x" hold something other than digits and the
    // 20-digit number is too long, so all three become "?", while "0" and "226" are stamped as
    // they are. The limit of nine digits also keeps std::stol below from overflowing.
    if (node.find_first_not_of("0123456789") != std::string::npos || node.size() > 9) node = "?";
    if (node != "?") node = std::to_string(std::stol(node));
    // The platform's line on how to fix it follows each notice (settings_check_test.cc
    // has the words of the first two; the missing file's names what of KOLTAN is
    // missing).
    std::vector<std::string> texts = e2e::StderrTexts(r.err, node);
    // Five lines: banner, rule, notice, hint and end line. This must stop the test on a mismatch,
    // since the fixed indexes below would otherwise read past the end.
    ASSERT_EQ(texts.size(), 5u) << r.err;
    EXPECT_EQ(texts[0], kBanner);
    EXPECT_EQ(texts[1], rule);
    EXPECT_EQ(texts[2], c.third_line);
    EXPECT_EQ(texts[3].rfind("■ ", 0), 0u) << r.err;
    if (!c.hint.empty()) {
      EXPECT_EQ(texts[3], c.hint);
    }
    // substr(4) drops the "■" (three bytes in UTF-8) and the blank after it, so the end line
    // repeats the notice without its mark.
    EXPECT_EQ(texts.back(), "ended: " + c.third_line.substr(4) + " (exit code 1)") << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(DoorFailuresTest, ADirectoryInPlaceOfTheConfigurationIsAMissingOne) {
  // The file has to go first, as a directory cannot be created under a name already taken.
  std::filesystem::remove(dir + "/CONFIG.1");
  std::filesystem::create_directory(dir + "/CONFIG.1");
  ProcessResult r = Door({"1"}, {"KOLTAN=" + dir});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("CONFIG.1 does not exist!"), std::string::npos) << r.err;
}

TEST_F(DoorFailuresTest, FatalFileErrorsEndWithTheErrorNumberAndNoReport) {
  struct Case {
    std::string what;
    // Kept as a function because the damage has to wait until the loop has rebuilt the BBS; done
    // while the table is built, it would be overwritten.
    std::function<void()> spoil;
    int code;
    std::string names;  // the file the report names
  } cases[] = {
      {"short configuration", [&] { Truncate("CONFIG.1", 9999); }, 100, "CONFIG.1"},
      {"short drop file", [&] { Truncate("KOLDOOR.1", 1000); }, 100, "KOLDOOR.1"},
      {"short alternative drop file",
       [&] {
         testing_support::WriteBbsFile("config", R"({"DataDir": ")" + dir + R"(", "UseSxDoor": true})",
                                       dir + "/CONFIG.1");
         testing_support::WriteFile(dir + "/SXDOOR.1", std::string(1452, '\0'));
       },
       100, "SXDOOR.1"},
      {"string table of fewer than 150 entries",
       [&] {
         testing_support::WriteBbsFile("config", R"({"DataDir": ")" + dir + R"(", "SystemDir": ")" + dir + R"("})",
                                       dir + "/CONFIG.1");
         // MakeBbs writes no Language and no string table, so this case has to supply both to get
         // the table read.
         testing_support::WriteBbsFile("drop", R"({"Language": 1, "DropNode": 1})", dir + "/KOLDOOR.1");
         // 149 entries of 256 bytes are 38144 bytes, one whole entry short of 150.
         testing_support::WriteFile(dir + "/STRS1.1", std::string(149 * 256, '\0'));
       },
       100, "STRS1.1"},
      {"empty statistics of node 2", [&] { Truncate("BBS2.DAT", 0); }, 100, "BBS2.DAT"},
      {"short statistics of node 1", [&] { Truncate("BBS1.DAT", 349); }, 100, "BBS1.DAT"},
      {"user file is a directory",
       [&] {
         std::filesystem::remove(dir + "/USERS.DAT");
         std::filesystem::create_directory(dir + "/USERS.DAT");
       },
       5, "USERS.DAT"},
      {"statistics file is a directory",
       [&] {
         std::filesystem::remove(dir + "/BBS2.DAT");
         std::filesystem::create_directory(dir + "/BBS2.DAT");
       },
       5, "BBS2.DAT"},
      {"user file is a pipe",
       [&] {
         std::filesystem::remove(dir + "/USERS.DAT");
         // Opening a pipe that has no writer normally blocks the reader; the case expects error 5
         // instead of a door that hangs.
         mkfifo((dir + "/USERS.DAT").c_str(), 0600);
       },
       5, "USERS.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory or pipe left by the case before would stand in the way when MakeBbs writes a
    // plain file of that name.
    if (std::filesystem::is_directory(dir + "/USERS.DAT") || std::filesystem::is_fifo(dir + "/USERS.DAT"))
      std::filesystem::remove_all(dir + "/USERS.DAT");
    if (std::filesystem::is_directory(dir + "/BBS2.DAT")) std::filesystem::remove_all(dir + "/BBS2.DAT");
    // MakeBbs does not write these two files, so leftovers would reach later cases. Removing a
    // file that is not there is no error.
    std::filesystem::remove(dir + "/SXDOOR.1");
    std::filesystem::remove(dir + "/STRS1.1");
    // Local logon: driver 0, port 1, speed 0. This also restores the files that an earlier case
    // cut short or replaced.
    e2e::MakeBbs(dir, {0, 1, 0});
    c.spoil();
    ProcessResult r = Door({"1"}, {"KOLTAN=" + dir});
    // The exit code is the runtime error number itself, so one value checks both the code and the
    // report's text.
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find("Runtime error " + std::to_string(c.code)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
  }
}

TEST_F(DoorFailuresTest, ACaptureFileThatCannotBeMadeIsFatal) {
  // Capture on, with the log directory missing: path not found.
  testing_support::WriteBbsFile("drop", R"({"Handle": "Caller", "CaptureOn": true, "DropNode": 1, "Graphics": "ANS"})",
                                dir + "/KOLDOOR.1");
  // Nothing creates "nolog", so the capture file has no directory to go into.
  testing_support::WriteBbsFile("config", R"({"DataDir": ")" + dir + R"(", "LogDir": ")" + dir + R"(/nolog"})",
                                dir + "/CONFIG.1");
  ProcessResult r = Door({"1"}, {"KOLTAN=" + dir});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("KOLCAP.1"), std::string::npos) << r.err;
}

TEST_F(DoorFailuresTest, MissingUserFileTellsTheSysopOnlyAndEndsWith0) {
  // A user file that is absent ends with 0, unlike a directory or pipe under the same name, which
  // is fatal with 5.
  std::filesystem::remove(dir + "/USERS.DAT");
  ProcessResult r = Door({"1"}, {"KOLTAN=" + dir});
  EXPECT_EQ(r.exit_code, 0);
  // The notice joins directory and name with a backslash, although `dir` itself has forward
  // slashes.
  EXPECT_NE(r.err.find("■ File not found [" + dir + "\\USERS.DAT]"), std::string::npos) << r.err;
}

TEST_F(DoorFailuresTest, DriveLettersAndCaseInsensitiveNames) {
  // The BBS's files hold DOS paths: C:\BBS is the test directory, names in any case.
  testing_support::WriteBbsFile("config", R"({"DataDir": "C:\\bbs\\", "LogDir": "c:\\BBS"})", dir + "/CONFIG.1");
  std::filesystem::create_directory(dir + "/bbs");
  // On disk both names are lower case, so a lookup of USERS.DAT succeeds only when case is
  // ignored.
  std::filesystem::rename(dir + "/USERS.DAT", dir + "/bbs/users.dat");
  ProcessResult r = RunProcess({DoorBinary(), "1"},
                               {"KOLTAN=C:\\", "DOOR_DRIVE_C=" + dir, "DOOR_CONSOLE=none"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Exit code 0 alone proves little, since a missing user file ends with 0 as well; the absent
  // notice shows that the file was found.
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
}

}  // namespace

}  // namespace vellomar
