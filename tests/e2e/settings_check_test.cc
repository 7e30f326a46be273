// The PC's settings as a sysop gets them wrong, through the real binaries: the
// door's line on standard error and its exit code, and `bbsfile check` saying the
// same words for the same environment. A typo in a wire's option, an empty
// listen host, a DOOR_ name the PC does not know, and the platform's line after
// the door's own terse start-up notices.
#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::BbsfileBinary;
using testing_support::DoorBinary;
using testing_support::ProcessResult;
using testing_support::RunProcess;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Node 1 is a remote node on COM1 through the UART driver.
class SettingsCheckTest : public e2e::BbsTest {
 protected:
  SettingsCheckTest() : e2e::BbsTest({2, 1, 38400}) {}
  ProcessResult Door(std::vector<std::string> env, const std::vector<std::string>& args = {"1"}) {
    env.push_back("DOOR_CONSOLE=none");
    std::vector<std::string> argv{DoorBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, env, dir);
  }
  ProcessResult Check(const std::vector<std::string>& env) {
    return RunProcess({BbsfileBinary(), "check", "1"}, env, dir);
  }
};

// A wire the door refuses: its line names the setting and what is wrong, the door
// ends with exit code 1 before anything is opened, and `bbsfile check` marks the
// same words WRONG (never "ok") and exits 1.
TEST_F(SettingsCheckTest, AWireTheDoorRefusesIsRefusedInTheSameWordsByTheCheck) {
  const std::string options = "the options are telnet (or telnet=quiet), utf8 and, for listen:, timeout=SECONDS";
  struct Case {
    std::string wire;
    std::string message;
  } cases[] = {
      {"stdio,telnt", "COM1: wire \"stdio,telnt\": unknown option \"telnt\": " + options},
      {"stdio,telnet,utf-8", "COM1: wire \"stdio,telnet,utf-8\": unknown option \"utf-8\": " + options},
      {"listen:127.0.0.1:2323,timout=5",
       "COM1: wire \"listen:127.0.0.1:2323,timout=5\": unknown option \"timout=5\": " + options},
      {"stdio,telnet,telnet", "COM1: wire \"stdio,telnet,telnet\": the option telnet is given twice"},
      {"fd:3,timeout=5", "COM1: wire \"fd:3,timeout=5\": timeout= is for listen:HOST:PORT only"},
      // Every interface is a choice: an empty host is not taken for it.
      {"listen::2323",
       "COM1: wire \"listen::2323\": the host is empty: listen:0.0.0.0:2323 takes callers on every interface, "
       "listen:127.0.0.1:2323 only from this machine"},
      {"listen::2424,telnet",
       "COM1: wire \"listen::2424,telnet\": the host is empty: listen:0.0.0.0:2424 takes callers on every interface, "
       "listen:127.0.0.1:2424 only from this machine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    const std::vector<std::string> env = e2e::DoorEnv(dir, {"DOOR_COM1=" + c.wire});
    ProcessResult door = Door(env);
    EXPECT_EQ(door.exit_code, 1) << door.err;
    EXPECT_EQ(e2e::StderrText(door.err), "■ " + c.message + "\nended: a setting is wrong: DOOR_COM1 (exit code 1)\n");
    ProcessResult check = Check(env);
    EXPECT_EQ(check.exit_code, 1) << check.out;
    EXPECT_TRUE(Contains(check.out, "  WRONG   " + c.message + "\n")) << check.out;
    EXPECT_TRUE(Contains(check.out, "  WRONG   COM1 answers there: " + c.message + "\n")) << check.out;
    EXPECT_FALSE(Contains(check.out, "ok      COM1")) << check.out;
  }
}

// The same words for the other settings the door refuses at boot.
TEST_F(SettingsCheckTest, OtherSettingsTheDoorRefusesAreRefusedByTheCheck) {
  struct Case {
    std::string setting;
    std::string message;
  } cases[] = {
      {"DOOR_FOSSIL=of", "DOOR_FOSSIL must be on or off, not \"of\""},
      {"DOOR_COM2_BASE=xyz", "COM2: DOOR_COM2_BASE must be a hexadecimal port address, not \"xyz\""},
      {"DOOR_COM3_IRQ=9", "COM3: DOOR_COM3_IRQ must be an IRQ line from 0 to 7, not \"9\""},
      {"DOOR_CLOCK_RATE=fast", "DOOR_CLOCK_RATE must be a whole number from 1 to 10000, not \"fast\""},
      {"DOOR_HANDED=binary", "DOOR_HANDED must be telnet or raw, not \"binary\""},
      {"DOOR_DROP_CHARSET=latin1", "DOOR_DROP_CHARSET must be cp437 or utf8, not \"latin1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::vector<std::string> env = e2e::DoorEnv(dir, {"DOOR_COM1=stdio", c.setting});
    ProcessResult door = Door(env);
    EXPECT_EQ(door.exit_code, 1) << door.err;
    EXPECT_TRUE(Contains(door.err, c.message)) << door.err;
    ProcessResult check = Check(env);
    EXPECT_EQ(check.exit_code, 1) << check.out;
    EXPECT_TRUE(Contains(check.out, "  WRONG   " + c.message + "\n")) << check.out;
  }
}

// A DOOR_ name the PC does not know: one warning naming it, and the run goes on
// (node 1 here a local logon, which ends with the report). The settings the PC
// knows, DOOR_DROP among them, draw none.
TEST_F(SettingsCheckTest, AnUnknownDoorSettingIsNamedInAWarning) {
  testing_support::WriteBbsFile("config", R"({"DataDir": ")" + dir + R"(", "LogDir": ")" + dir + R"("})",
                                dir + "/CONFIG.1");
  const std::string tail =
      " is not a setting of this PC and is ignored: the settings are DOOR_COM1..8 (with _BASE, _IRQ), "
      "DOOR_FOSSIL, DOOR_DRIVE_A..Z, DOOR_CONSOLE, DOOR_CLOCK_RATE, DOOR_DROP, DOOR_INI, DOOR_HANDED, "
      "DOOR_DROP_CHARSET";
  const std::vector<std::string> known = {"DOOR_COM8=stdio",      "DOOR_COM8_BASE=2E8", "DOOR_COM8_IRQ=5",
                                          "DOOR_DRIVE_Z=" + dir,  "DOOR_FOSSIL=on",     "DOOR_CLOCK_RATE=1",
                                          "DOOR_DROP=" + dir + "/DOOR32.SYS", "DOOR_HANDED=raw",
                                          "DOOR_DROP_CHARSET=utf8"};
  for (const std::string& name : std::vector<std::string>{"DOOR_COM9", "DOOR_DRIVE_CC", "DOOR_CONSOLE_X", "DOOR_COM1_BAUD", "DOOR_"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> env = e2e::DoorEnv(dir, known);
    env.push_back(name + "=1");
    ProcessResult door = Door(env);
    EXPECT_EQ(door.exit_code, 0) << door.err;
    EXPECT_EQ(e2e::StderrText(door.err), "■ " + name + tail + "\nended: report sent (exit code 0)\n");
    ProcessResult check = Check(env);
    EXPECT_TRUE(Contains(check.out, "  warning " + name + tail + "\n")) << check.out;
  }
  ProcessResult check = Check(e2e::DoorEnv(dir, known));
  EXPECT_TRUE(Contains(check.out, "Settings:\n  ok      the door takes every DOOR_ setting\n")) << check.out;
}

// The door's own start-up notices stay as they are, and one platform line after
// each tells a Linux sysop what to set: quoting and the drive for KOLTAN, the
// value given for the node number, DOOR_FOSSIL for the FOSSIL driver.
TEST_F(SettingsCheckTest, TerseStartUpNoticesAreFollowedByHowToFixThem) {
  testing_support::WriteBbsFile(
      "config", R"({"DataDir": ")" + dir + R"(", "CommDriver": 1, "ComPort": 1, "ConnectSpeed": 19200})",
      dir + "/CONFIG.3");
  const std::string koltan_hint =
      "■ KOLTAN is not set: KOLTAN='C:\\KOLTAN' in single quotes (a bare \\ is lost to the shell) with DOOR_DRIVE_C "
      "set to the directory that is drive C:, or a Linux path: KOLTAN=/srv/bbs";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string node;     // as the stamp names it
    std::string notice;   // the door's own last line
    std::string hint;     // the platform's line after it
  } cases[] = {
      {{"1"}, {}, "1", "■ Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)", koltan_hint},
      {{"1"}, {"KOLTAN="}, "1", "■ Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)", koltan_hint},
      {{"0"}, {"KOLTAN=" + dir}, "0", "■ Nodenumber expected on Commandline [1-225]",
       "■ argument 1 is \"0\": start the door as vellomar NODE, the node's number first (vellomar 3)"},
      {{"x"}, {"KOLTAN=" + dir}, "?", "■ Nodenumber expected on Commandline [1-225]",
       "■ argument 1 is \"x\": start the door as vellomar NODE, the node's number first (vellomar 3)"},
      {{}, {"KOLTAN=" + dir}, "?", "■ Nodenumber expected on Commandline [1-225]",
       "■ the command line has no argument: start the door as vellomar NODE, the node's number first (vellomar 3)"},
      {{"3"}, {"KOLTAN=" + dir, "DOOR_COM1=stdio", "DOOR_FOSSIL=off"}, "3", "■ Fossil driver is not loaded.",
       "■ DOOR_FOSSIL=off keeps the FOSSIL driver away: unset DOOR_FOSSIL (or set it to on) for a node whose "
       "CommDriver is 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice + " " + (c.args.empty() ? "" : c.args[0]));
    ProcessResult r = Door(c.env, c.args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    std::vector<std::string> texts = e2e::StderrTexts(r.err, c.node);
    ASSERT_GE(texts.size(), 3u) << r.err;
    EXPECT_EQ(texts[texts.size() - 3], c.notice) << r.err;
    EXPECT_EQ(texts[texts.size() - 2], c.hint) << r.err;
    EXPECT_EQ(texts.back(), "ended: " + c.notice.substr(4) + " (exit code 1)") << r.err;
  }
}

}  // namespace

}  // namespace vellomar
