// Every end of a headless run has its last line, through the real sample door:
// a signal from outside on a remote and on a local node (after the node file is
// written back as idle), and a console or port
// setting that is wrong, named in that line.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;

class EndLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// The door waits in a poll for its caller or its keyboard.
bool WaitsInPoll(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (ReadFile("/proc/" + std::to_string(pid) + "/wchan") == "do_sys_poll") return true;
    usleep(10000);
  }
  return false;
}

TEST_F(EndLinesTest, ASignalFromOutsideEndsWithTheNodeFileAndItsLine) {
  struct Case {
    const char* what;
    int sig;
    int speed;  // 0: a local node
    const char* name;
  } cases[] = {
      {"SIGQUIT on a remote node", SIGQUIT, 38400, "SIGQUIT"},
      {"SIGTERM on a local node", SIGTERM, 0, "SIGTERM"},
      {"SIGQUIT on a local node", SIGQUIT, 0, "SIGQUIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::SampleBbsOptions o;
    o.speed = c.speed;
    e2e::MakeSampleBbs(dir, o);
    testing_support::WriteFile(dir + "/NODE.1", std::string(106, 'U'));
    // The remote node's caller on standard input; the local node has no line.
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    std::vector<std::string> env{"DOOR_CONSOLE=none"};
    if (c.speed != 0) env.push_back("DOOR_COM1=stdio");
    e2e::DoorRun door;
    ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(dir, env), dir, dir + "/err", line[0]));
    close(line[0]);
    ASSERT_TRUE(WaitsInPoll(door.pid()));
    door.Signal(c.sig);
    EXPECT_EQ(door.Wait(10000), -1);
    EXPECT_TRUE(door.signalled());
    close(line[1]);
    const std::vector<std::string> texts = e2e::StderrTexts(ReadFile(dir + "/err"), "1", "sampledoor");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::string("ended: ") + c.name + " (the program ends by the signal)");
    const std::string node = ReadFile(dir + "/NODE.1");
    ASSERT_EQ(node.size(), 106u);
    EXPECT_EQ(node[71], 0) << "the node is idle";
    EXPECT_EQ(node.substr(1, 6), "Caller");
  }
}

// A local logon with a line attached all the same: SIGTERM takes the line away
// and the door ends as on a lost carrier, node file and end line included.
TEST_F(EndLinesTest, ASigtermOnALocalLogonWithALineEndsItAsALostCarrier) {
  e2e::SampleBbsOptions o;
  o.speed = 0;
  e2e::MakeSampleBbs(dir, o);
  testing_support::WriteFile(dir + "/NODE.1", std::string(106, 'U'));
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  e2e::DoorRun door;
  ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=stdio"}), dir,
                         dir + "/err", line[0]));
  close(line[0]);
  ASSERT_TRUE(WaitsInPoll(door.pid()));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(10000), 0);
  close(line[1]);
  const std::vector<std::string> texts = e2e::StderrTexts(ReadFile(dir + "/err"), "1", "sampledoor");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "ended: Lost carrier (SIGTERM) (exit code 0)");
  const std::string node = ReadFile(dir + "/NODE.1");
  ASSERT_EQ(node.size(), 106u);
  EXPECT_EQ(node[71], 0) << "the node is idle";
}

TEST_F(EndLinesTest, AWrongSettingIsNamedInTheLastLine) {
  e2e::MakeSampleBbs(dir);
  struct Case {
    std::vector<std::string> env;
    std::string line;     // the setting's own line
    std::string setting;  // named in the last one
  } cases[] = {
      {{"DOOR_CONSOLE=ttty"}, "DOOR_CONSOLE must be tty, none or socket:PATH, not \"ttty\"", "DOOR_CONSOLE"},
      {{"DOOR_CONSOLE=none", "DOOR_CLOCK_RATE=fast"},
       "DOOR_CLOCK_RATE must be a whole number from 1 to 10000, not \"fast\"", "DOOR_CLOCK_RATE"},
      {{"DOOR_CONSOLE=none", "DOOR_COM2_IRQ=9"}, "■ COM2: DOOR_COM2_IRQ must be an IRQ line from 0 to 7, not \"9\"",
       "DOOR_COM2_IRQ"},
      {{"DOOR_CONSOLE=none", "DOOR_COM1=stdio,telnt"}, "", "DOOR_COM1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const testing_support::ProcessResult r =
        testing_support::RunProcess({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(dir, c.env), dir);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<std::string> texts = e2e::StderrTexts(r.err, "1", "sampledoor");
    ASSERT_EQ(texts.size(), 2u) << r.err;
    if (!c.line.empty()) {
      EXPECT_EQ(texts[0], c.line);
    }
    EXPECT_EQ(texts[1], "ended: a setting is wrong: " + c.setting + " (exit code 1)");
  }
}

}  // namespace

}  // namespace vellomar
