// --help and --version of the three programs, run as a sysop runs them: with no
// BBS settings at all, they answer on standard output and end with 0. Any other
// command line of the top list is still the door's; a door of the kit names an
// unknown option.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

class CommandLineTest : public testing_support::MachineTest {};

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
  const struct {
    std::string program, name;
    std::vector<std::string> help_has;  // in this order
    std::string version_after = "";     // the lines after "<name> 1.0"
  } cases[] = {
      {VELLOMAR_BINARY, "vellomar", {"usage: vellomar <node> [1|QUICK]", "KOLTAN", "DOOR_COM1..DOOR_COM8",
                                     "DOOR_COM1_BASE..DOOR_COM8_BASE", "DOOR_FOSSIL", "DOOR_DRIVE_A..DOOR_DRIVE_Z",
                                     "DOOR_CONSOLE", "DOOR_CLOCK_RATE", "DOOR_DROP", "Exit codes", "bbsfile check"}},
      {SAMPLEDOOR_BINARY, "sampledoor",
       {"usage: sampledoor [options] <node> [arguments]", "-D <drop file>", "-L", "QUICK", "-D PATH, --drop PATH",
        "-N NODE", "-H HANDLE", "-L, --local", "KOLTAN", "DOOR.INI", "working directory first", "Exit codes",
        "the caller went back to the BBS"},
       "built with the Vellomar Door Framework v1.0\n"},
      {BBSFILE_BINARY, "bbsfile", {"usage: bbsfile read", "bbsfile write [--replace]", "bbsfile fields", "bbsfile check",
                                   "bbsfile check --users [<kind>:<dir>] [--download]",
                                   "Kinds:", "config", "drop", "users", "stats", "node", "strings", "KOLTAN",
                                   "DOOR_DRIVE_A..Z", "DOOR_COM1..8", "TOPLIST_USERS", "TOPLIST_MONTH_FILE",
                                   "Exit codes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No settings at all, and a DOOR_CONSOLE the door would refuse: the answer
    // comes before any setting is looked at.
    for (const std::vector<std::string>& env : {std::vector<std::string>{}, {"DOOR_CONSOLE=bogus"}}) {
      ProcessResult help = RunProcess({c.program, "--help"}, env, dir);
      EXPECT_EQ(help.exit_code, 0);
      EXPECT_EQ(help.err, "");
      size_t from = 0;
      for (const std::string& part : c.help_has) {
        size_t at = help.out.find(part, from);
        EXPECT_NE(at, std::string::npos) << part << "\n" << help.out;
        if (at != std::string::npos) from = at;
      }
      ProcessResult version = RunProcess({c.program, "--version"}, env, dir);
      EXPECT_EQ(version.exit_code, 0);
      EXPECT_EQ(version.out, c.name + " 1.0\n" + c.version_after);
      EXPECT_EQ(version.err, "");
    }
  }
}

// Everything else stays the top list's: an option beside a node number, an unknown
// option, or --help after a node is a start-up with a bad node number. A door of
// the kit names the option it does not know, and ends with 1 before any start.
TEST_F(CommandLineTest, OtherCommandLinesAreTheDoors) {
  const struct {
    std::vector<std::string> args;
    std::string top_list, kit_door;  // what standard error holds
  } cases[] = {
      {{"--help", "1"}, "Nodenumber expected on Commandline [1-225]", "unknown option '--help'"},
      {{"1", "--help"}, "CONFIG.1 does not exist!", "unknown option '--help'"},
      {{"-h"}, "Nodenumber expected on Commandline [1-225]", "unknown option '-h'"},
      {{"--Version"}, "Nodenumber expected on Commandline [1-225]", "unknown option '--Version'"},
      {{"help"}, "Nodenumber expected on Commandline [1-225]", "Nodenumber expected on Commandline [1-225]"},
      {{"-N", "300"}, "Nodenumber expected on Commandline [1-225]", "-N needs a node number from 1 to 225"},
      {{"-D"}, "Nodenumber expected on Commandline [1-225]", "-D needs the drop file's path"},
      {{"-H", "x"}, "Nodenumber expected on Commandline [1-225]", "-H needs a handle number"},
      {{"-L", "-D", "x"}, "Nodenumber expected on Commandline [1-225]", "-L and -D exclude each other"},
  };
  for (const auto& c : cases) {
    for (const bool kit : {false, true}) {
      std::vector<std::string> argv = {kit ? SAMPLEDOOR_BINARY : VELLOMAR_BINARY};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(argv[0] + " " + c.args[0]);
      ProcessResult r = RunProcess(argv, {"DOOR_CONSOLE=none", "KOLTAN=" + dir}, dir);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out.find("usage"), std::string::npos);
      EXPECT_NE(r.err.find(kit ? c.kit_door : c.top_list), std::string::npos) << r.err;
      if (kit && c.kit_door != c.top_list) {
        EXPECT_NE(r.err.find("sampledoor --help tells the options"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace

}  // namespace vellomar
