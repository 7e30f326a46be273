// --help and --version of the three programs, run as a sysop runs them: with no
// BBS settings at all, they answer on standard output and end with 0. Any other
// command line of a door is still the door's.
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
  } cases[] = {
      {VELLOMAR_BINARY, "vellomar", {"usage: vellomar <node> [1|QUICK]", "KOLTAN", "DOOR_COM1..DOOR_COM8",
                                     "DOOR_COM1_BASE..DOOR_COM8_BASE", "DOOR_FOSSIL", "DOOR_DRIVE_A..DOOR_DRIVE_Z",
                                     "DOOR_CONSOLE", "DOOR_CLOCK_RATE", "DOOR_DROP", "Exit codes", "bbsfile check"}},
      {SAMPLEDOOR_BINARY, "sampledoor", {"usage: sampledoor <node> [QUICK]", "KOLTAN", "Exit codes"}},
      {BBSFILE_BINARY, "bbsfile", {"usage: bbsfile read", "bbsfile write [--replace]", "bbsfile fields", "bbsfile check",
                                   "Kinds:", "config", "drop", "users", "stats", "node", "strings", "KOLTAN",
                                   "DOOR_DRIVE_A..Z", "DOOR_COM1..8", "Exit codes"}},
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
      EXPECT_EQ(version.out, c.name + " 1.0\n");
      EXPECT_EQ(version.err, "");
    }
  }
}

// Everything else stays the door's: an option beside a node number, an unknown
// option, or --help after a node is a start-up with a bad node number.
TEST_F(CommandLineTest, OtherCommandLinesAreTheDoors) {
  for (const std::string& program : {std::string(VELLOMAR_BINARY), std::string(SAMPLEDOOR_BINARY)}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help", "1"}, {"1", "--help"}, {"-h"}, {"--Version"}, {"help"}}) {
      std::vector<std::string> argv = {program};
      argv.insert(argv.end(), args.begin(), args.end());
      SCOPED_TRACE(program + " " + args[0]);
      ProcessResult r = RunProcess(argv, {"DOOR_CONSOLE=none", "KOLTAN=" + dir}, dir);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out.find("usage"), std::string::npos);
      const bool node_first = args[0] == "1";
      EXPECT_NE(r.err.find(node_first ? "CONFIG.1 does not exist!" : "Nodenumber expected on Commandline [1-225]"),
                std::string::npos)
          << r.err;
    }
  }
}

}  // namespace

}  // namespace vellomar
