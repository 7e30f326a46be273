// The mistakes a sysop makes in the first hour, through the real binaries: each
// one is said in a line on standard error (and the local screen) instead of a
// run that ends with exit code 0 and nothing sent. A port without its wire, a
// drive without its mapping, a "\" path on the current drive, a door that listens
// for its caller, a caller whose input has ended, and the stamped lines of a
// headless door with the line that tells how the run ended.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/test_machine.h"
#include "tests/support/tmux.h"

namespace vellomar {

namespace {

using testing_support::DoorBinary;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Reads from `fd` until end of file, at most `timeout_ms` in all.
std::string ReadAll(int fd, int timeout_ms) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A connection to the door listening on a loopback port, tried for a while.
int ConnectWhenListening(int port) {
  for (int tries = 0; tries < 500; ++tries) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    usleep(10000);
  }
  return -1;
}

int FreePort() {
  e2e::LoopbackListener free_port;
  return free_port.port;
}

size_t Count(const std::vector<std::string>& texts, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& t : texts) n += t.rfind(prefix, 0) == 0;
  return n;
}

// Where `text` stands among `texts`, or -1.
int IndexOf(const std::vector<std::string>& texts, const std::string& text) {
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return static_cast<int>(i);
  return -1;
}

class SysopLinesTest : public e2e::BbsTest {
 protected:
  // CONFIG.1 with every directory `dirs` and the comm fields in `comm` (JSON members).
  void WriteConfig(const std::string& comm, const std::string& dirs = "", const std::string& more = "") {
    const std::string d = dirs.empty() ? dir : dirs;
    testing_support::WriteBbsFile(
        "config",
        R"({"BoardName": "Test Board", "DataDir": ")" + d + R"(", "LogDir": ")" + d + R"(", "SystemDir": ")" + d +
            R"(", "Parity": "N", "DataBits": 8, "StopBits": 1, "HangupText": "ATH0",
                "ScreenLines": [true, false, false, false, false, false], )" +
            comm + more + "}",
        dir + "/CONFIG.1");
  }
  ProcessResult Door(std::vector<std::string> env, const std::vector<std::string>& args = {"1"},
                     const std::string& cwd = "") {
    env.push_back("DOOR_CONSOLE=none");
    std::vector<std::string> argv{DoorBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, env, cwd.empty() ? dir : cwd);
  }
};

// 1. A remote node whose driver opens a port the caller is not on: one line with
// the port, the address and the setting, and the run ends there with exit code 1
// (the BBS must not take it for a call served). An IRQ line without a UART loses
// only the caller's keys: told, and the report still goes out. With the setting
// the line names, the report reaches the caller and no line is said.
TEST_F(SysopLinesTest, APortWithoutTheCallersWireIsToldInOneLine) {
  const std::string uart1 = R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 38400)";
  struct Case {
    std::string what;
    std::string comm;
    std::vector<std::string> env;
    std::string line;     // "": no such line
    int code;
    bool report_arrives;  // on standard output (DOOR_COM1=stdio)
  } cases[] = {
      {"nothing attached", uart1, {}, "■ COM1 at 3F8h has no wire: set DOOR_COM1 to the caller's line", 1, false},
      {"the UART driver on another port", R"("CommDriver": 2, "ComPort": 2, "ConnectSpeed": 38400)",
       {"DOOR_COM1=stdio"},
       "■ COM2 at 2F8h has no wire: set DOOR_COM2, or put COM1's wire here with DOOR_COM1_BASE=2F8 DOOR_COM1_IRQ=3",
       1, false},
      {"the FOSSIL driver on another port", R"("CommDriver": 1, "ComPort": 3, "ConnectSpeed": 19200)",
       {"DOOR_COM1=stdio"},
       "■ COM3 at 3E8h has no wire: set DOOR_COM3, or put COM1's wire here with DOOR_COM1_BASE=3E8 DOOR_COM1_IRQ=4",
       1, false},
      {"a base override nothing answers",
       uart1 + R"(, "IrqOverride": 5, "BaseOverride": "768", "VectorOverride": "13")", {"DOOR_COM1=stdio"},
       "■ no COM port at 300h: set DOOR_COM1_BASE=300 DOOR_COM1_IRQ=5 to put COM1's wire there", 1, false},
      // Overrides onto another port's standard address, with another IRQ line.
      {"overrides onto a port without a wire",
       R"("CommDriver": 2, "ComPort": 2, "ConnectSpeed": 38400, "IrqOverride": 5, "BaseOverride": "744",
          "VectorOverride": "13")",
       {"DOOR_COM2=stdio"},
       "■ COM4 at 2E8h has no wire: set DOOR_COM4 and DOOR_COM4_IRQ=5, or put COM2's wire here with "
       "DOOR_COM2_BASE=2E8 DOOR_COM2_IRQ=5",
       1, false},
      {"the overrides that line names",
       R"("CommDriver": 2, "ComPort": 2, "ConnectSpeed": 38400, "IrqOverride": 5, "BaseOverride": "744",
          "VectorOverride": "13")",
       {"DOOR_COM2=stdio", "DOOR_COM2_BASE=2E8", "DOOR_COM2_IRQ=5"}, "", 0, true},
      // The bytes still go out (the UART is polled for them); the caller's keys
      // would wait for an interrupt that never comes.
      {"an IRQ override no UART drives",
       uart1 + R"(, "IrqOverride": 5, "BaseOverride": "1016", "VectorOverride": "13")", {"DOOR_COM1=stdio"},
       "■ IRQ 5 has no COM port: set DOOR_COM1_IRQ=5 to put COM1 (3F8h) on it", 0, true},
      {"the override the line names",
       uart1 + R"(, "IrqOverride": 5, "BaseOverride": "768", "VectorOverride": "13")",
       {"DOOR_COM1=stdio", "DOOR_COM1_BASE=300", "DOOR_COM1_IRQ=5"}, "", 0, true},
      {"a local logon opens no port", R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 0)", {}, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(c.comm);
    std::vector<std::string> env = e2e::DoorEnv(dir, c.env);
    ProcessResult r = Door(env);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    std::vector<std::string> texts = e2e::StderrTexts(r.err);
    if (c.line.empty()) {
      EXPECT_EQ(Count(texts, "■ COM"), 0u) << r.err;
      EXPECT_EQ(Count(texts, "■ no COM"), 0u) << r.err;
      EXPECT_EQ(Count(texts, "■ IRQ"), 0u) << r.err;
    } else {
      EXPECT_EQ(IndexOf(texts, c.line), 0) << r.err;  // said once, before anything else
      EXPECT_EQ(texts.size(), 2u) << r.err;          // and then only how the run ended
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), c.code == 0 ? "ended: report sent (exit code 0)"
                                        : "ended: " + c.line.substr(4) + " (exit code 1)");
    EXPECT_EQ(r.out, c.report_arrives ? e2e::ExpectedCallerStream("\n\r") : "");
  }
}

// 1. The sample door on a port without a wire ends at its first byte for the
// caller, with exit code 1: it does not wait for a caller who cannot come, and it
// writes no node file (the call never started).
TEST_F(SysopLinesTest, TheSampleDoorOnAPortWithoutAWireEndsAtOnceWithExitCode1) {
  WriteConfig(R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 38400)");
  std::filesystem::remove(dir + "/NODE.1");
  ProcessResult r =
      RunProcess({std::string(SAMPLEDOOR_BINARY), "1"}, e2e::DoorEnv(dir, {"DOOR_CONSOLE=none"}), dir);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string line = "■ COM1 at 3F8h has no wire: set DOOR_COM1 to the caller's line";
  EXPECT_EQ(e2e::StderrText(r.err, "1", "sampledoor"), line + "\nended: " + line.substr(4) + " (exit code 1)\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/NODE.1"));
}

// 1. A port opened but never written to (a fatal error before the report) is
// told at the end of the run, before the line that says how it ended.
TEST_F(SysopLinesTest, APortWithoutWireThatGetsNoByteIsToldAtTheEnd) {
  WriteConfig(R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 38400)");
  testing_support::WriteFile(dir + "/BBS2.DAT", std::string(100, '\0'));
  ProcessResult r = Door(e2e::DoorEnv(dir));
  EXPECT_EQ(r.exit_code, 100) << r.err;
  std::vector<std::string> texts = e2e::StderrTexts(r.err);
  ASSERT_EQ(texts.size(), 3u) << r.err;
  EXPECT_EQ(texts[0].rfind("Runtime error 100: ", 0), 0u) << r.err;
  EXPECT_EQ(texts[1], "■ COM1 at 3F8h has no wire: set DOOR_COM1 to the caller's line");
  // The end names the error, what was done and the file.
  EXPECT_EQ(texts[2], "ended: error 100: " + texts[0].substr(std::string("Runtime error 100: ").size()) +
                          " (exit code 100)");
}

// 2. A DOS path that fails because of the drive mapping: the door's own line as
// it always was, then a line with the drive, the setting and the host path tried.
TEST_F(SysopLinesTest, APathOnADriveWithoutItsDirectoryIsExplained) {
  std::filesystem::create_directory(dir + "/EMPTY");
  const std::string local = R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 0)";
  struct Case {
    std::string what;
    std::vector<std::string> env;
    std::string dirs;  // the configuration's directories; "" leaves CONFIG.1 alone
    std::string more;
    int code;
    std::string door_line;
    std::string hint;  // "": no line about the drive
  } cases[] = {
      {"a drive without mapping", {"KOLTAN=C:\\KOLTAN"}, "", "", 1, "■ C:\\KOLTAN\\CONFIG.1 does not exist!",
       "■ Drive C: is not mapped: set DOOR_DRIVE_C to the directory that stands for it"},
      {"a mapping to nowhere", {"KOLTAN=C:\\KOLTAN", "DOOR_DRIVE_C=" + dir + "/gone"}, "", "", 1,
       "■ C:\\KOLTAN\\CONFIG.1 does not exist!",
       "■ Drive C: is DOOR_DRIVE_C=" + dir + "/gone, but " + dir + "/gone does not exist"},
      {"a data directory missing on the drive", {"KOLTAN=C:\\", "DOOR_DRIVE_C=" + dir}, "C:\\\\DATA", "", 0,
       "■ File not found [C:\\DATA\\USERS.DAT]",
       "■ Drive C: is DOOR_DRIVE_C=" + dir + ", but " + dir + "/DATA does not exist"},
      {"a fatal error in a missing log directory", {"KOLTAN=C:\\", "DOOR_DRIVE_C=" + dir}, "C:\\\\",
       R"(, "LogDir": "C:\\NOLOG")", 3, "Runtime error 3: path not found while creating C:\\NOLOG\\KOLCAP.1",
       "■ Drive C: is DOOR_DRIVE_C=" + dir + ", but " + dir + "/NOLOG does not exist"},
      {"a file missing in a directory that is there", {"KOLTAN=C:\\", "DOOR_DRIVE_C=" + dir}, "C:\\\\EMPTY", "", 0,
       "■ File not found [C:\\EMPTY\\USERS.DAT]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::MakeBbs(dir, {});
    if (!c.dirs.empty()) {
      // The last "LogDir" member wins: the JSON tool takes the members in order.
      std::string more = c.more;
      WriteConfig(local, c.dirs, more);
      testing_support::WriteBbsFile("drop", R"({"Handle": "Caller", "CaptureOn": true, "DropNode": 1})",
                                    dir + "/KOLDOOR.1");
    }
    ProcessResult r = Door(c.env);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    std::vector<std::string> texts = e2e::StderrTexts(r.err);
    int at = IndexOf(texts, c.door_line);
    ASSERT_GE(at, 0) << r.err;
    if (c.hint.empty()) {
      EXPECT_EQ(Count(texts, "■ Drive"), 0u) << r.err;
    } else {
      ASSERT_LT(at + 1, static_cast<int>(texts.size())) << r.err;
      EXPECT_EQ(texts[at + 1], c.hint) << r.err;
      EXPECT_EQ(Count(texts, "■ Drive"), 1u) << r.err;
    }
  }
}

// 2. On the sysop's own screen (the tty console) the drive's line follows the
// door's notice there too.
TEST_F(SysopLinesTest, TheDrivesLineFollowsTheNoticeOnTheLocalScreen) {
  testing_support::TmuxPane pane(80, 25);
  const std::string command = "cd '" + dir + "' && KOLTAN='C:\\KOLTAN' DOOR_CONSOLE=tty '" + DoorBinary() +
                              "' 1; echo $? > '" + dir + "/exit-code'";
  ASSERT_TRUE(pane.Start(command));
  ASSERT_TRUE(pane.WaitFor("DOOR_DRIVE_C to the directory", 10000)) << pane.Capture();
  const std::string screen = pane.Capture();
  const size_t notice = screen.find("■ C:\\KOLTAN\\CONFIG.1 does not exist!\n");
  ASSERT_NE(notice, std::string::npos) << screen;
  EXPECT_EQ(screen.find("■ Drive C: is not mapped: set DOOR_DRIVE_C to the directory that stands for it"),
            screen.find('\n', notice) + 1)
      << screen;
}

// 3. A path that begins with "\" and no drive (an empty LogDir makes the capture
// file "\KOLCAP.1") is on the current drive: the root of the mapped drive that
// holds the current directory, the innermost one when mappings nest, or the
// current directory itself; never the host's "/".
TEST_F(SysopLinesTest, ABackslashPathIsOnTheCurrentDrive) {
  std::filesystem::create_directories(dir + "/work/sub");
  const bool root_had_one = std::filesystem::exists("/KOLCAP.1");
  struct Case {
    std::string what;
    std::vector<std::string> env;
    std::string cwd;
    std::string capture;  // where the capture file must be
  } cases[] = {
      {"C: holds the current directory", {"KOLTAN=C:\\", "DOOR_DRIVE_C=" + dir}, dir + "/work", dir + "/KOLCAP.1"},
      {"D: inside C: holds it",
       {"KOLTAN=C:\\", "DOOR_DRIVE_C=" + dir, "DOOR_DRIVE_D=" + dir + "/work"},
       dir + "/work/sub",
       dir + "/work/KOLCAP.1"},
      {"no mapped drive holds it", {"KOLTAN=" + dir}, dir + "/work", dir + "/work/KOLCAP.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* p : {"/KOLCAP.1", "/work/KOLCAP.1", "/work/sub/KOLCAP.1"}) std::filesystem::remove(dir + p);
    const bool on_drive = c.env[0] == "KOLTAN=C:\\";
    testing_support::WriteBbsFile(
        "config",
        std::string(R"({"DataDir": ")") + (on_drive ? "C:\\\\" : dir) + R"(", "LogDir": "", "ConnectSpeed": 0})",
        dir + "/CONFIG.1");
    testing_support::WriteBbsFile("drop", R"({"Handle": "Caller", "CaptureOn": true, "DropNode": 1})",
                                  dir + "/KOLDOOR.1");
    ProcessResult r = Door(c.env, {"1"}, c.cwd);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(testing_support::ReadFile(c.capture).find("Alice"), std::string::npos) << r.err;
    for (const char* p : {"/KOLCAP.1", "/work/KOLCAP.1", "/work/sub/KOLCAP.1"}) {
      if (dir + p != c.capture) {
        EXPECT_FALSE(std::filesystem::exists(dir + p)) << p;
      }
    }
    if (!root_had_one) {
      EXPECT_FALSE(std::filesystem::exists("/KOLCAP.1"));
    }
  }
}

// 4. `listen:` waits for its caller only once the port is opened: never on a local
// logon, never before the start-up checks.
TEST_F(SysopLinesTest, ListenWaitsOnlyWhenARemoteNodeOpensItsPort) {
  const int port = FreePort();
  const std::string listen = "DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) + ",timeout=30";
  struct Case {
    std::string what;
    std::string comm;
    std::vector<std::string> args;
    int code;
    std::string node;
  } cases[] = {
      {"a local logon", R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 0)", {"1"}, 0, "1"},
      {"a bad node number", R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 38400)", {"x"}, 1, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(c.comm);
    auto started = std::chrono::steady_clock::now();
    ProcessResult r = Door(e2e::DoorEnv(dir, {listen}), c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(e2e::StderrText(r.err, c.node).find("waiting for a caller"), std::string::npos) << r.err;
  }
}

// 4. The time-out: the waiting line with the port bound, then the line saying
// no caller came, exit code 1.
TEST_F(SysopLinesTest, ListenGivesUpAfterItsTimeOut) {
  WriteConfig(R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 38400)");
  ProcessResult r = Door(e2e::DoorEnv(dir, {"DOOR_COM1=listen:127.0.0.1:0,timeout=1"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<std::string> texts = e2e::StderrTexts(r.err);
  ASSERT_EQ(texts.size(), 3u) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(texts[0], m, std::regex("■ waiting for a caller on 127\\.0\\.0\\.1:([1-9][0-9]*)")))
      << texts[0];
  const std::string address = "127.0.0.1:" + m[1].str();
  const std::string gave_up =
      "wire \"listen:127.0.0.1:0,timeout=1\": no caller came to " + address + " within 1 second";
  EXPECT_EQ(texts[1], "■ " + gave_up);
  EXPECT_EQ(texts[2], "ended: " + gave_up + " (exit code 1)");
  EXPECT_EQ(r.out, "");
}

// 4. Esc or Ctrl-C on the local keyboard ends the wait: exit code 1 and a line
// saying so, on the sysop's screen.
TEST_F(SysopLinesTest, TheSysopGivesUpWaitingWithEscOrCtrlC) {
  WriteConfig(R"("CommDriver": 2, "ComPort": 1, "ConnectSpeed": 38400)");
  for (const char* key : {"Escape", "C-c"}) {
    SCOPED_TRACE(key);
    std::filesystem::remove(dir + "/exit-code");
    testing_support::TmuxPane pane(80, 25);
    const std::string command = "cd '" + dir + "' && KOLTAN='" + dir +
                                "' DOOR_COM1=listen:127.0.0.1:0 DOOR_CONSOLE=tty '" + DoorBinary() +
                                "' 1; echo $? > '" + dir + "/exit-code'";
    ASSERT_TRUE(pane.Start(command));
    ASSERT_TRUE(pane.WaitFor("waiting for a caller on 127.0.0.1:", 10000)) << pane.Capture();
    pane.SendKeys(key);
    ASSERT_TRUE(pane.WaitFor("the sysop gave up waiting for a caller", 10000)) << pane.Capture();
    std::string code;
    for (int waited = 0; waited < 10000 && (code.empty() || code.back() != '\n'); waited += 20) {
      usleep(20000);
      code = testing_support::ReadFile(dir + "/exit-code");
    }
    EXPECT_EQ(code, "1\n") << pane.Capture();
  }
}

// 5. End of input alone is not a lost carrier: a caller who half-closes at once
// still receives the whole report, on a connection the door makes or takes, and
// through either driver.
TEST_F(SysopLinesTest, AHalfClosedCallerReceivesTheWholeReport) {
  struct Case {
    std::string what;
    int driver;
    bool door_listens;
    std::string line_end;
  } cases[] = {
      {"UART, the door connects", 2, false, "\n\r"},
      {"FOSSIL, the door connects", 1, false, "\r\n"},
      {"UART, the door listens", 2, true, "\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::MakeBbs(dir, {c.driver, 1, 38400});
    e2e::LoopbackListener listener;
    const int port = c.door_listens ? FreePort() : listener.port;
    const std::string wire = (c.door_listens ? "DOOR_COM1=listen:127.0.0.1:" : "DOOR_COM1=tcp:127.0.0.1:") +
                             std::to_string(port) + (c.door_listens ? ",timeout=20" : "");
    ProcessResult r;
    std::thread door([&] { r = Door(e2e::DoorEnv(dir, {wire})); });
    int conn = -1;
    if (c.door_listens) {
      conn = ConnectWhenListening(port);
    } else {
      pollfd p{listener.fd, POLLIN, 0};
      if (poll(&p, 1, 10000) == 1) conn = accept(listener.fd, nullptr, nullptr);
    }
    std::string got;
    if (conn >= 0) {
      shutdown(conn, SHUT_WR);  // the caller sends nothing more, and says so
      got = ReadAll(conn, 15000);
      close(conn);
    }
    door.join();
    ASSERT_GE(conn, 0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(got, e2e::ExpectedCallerStream(c.line_end));
    std::vector<std::string> texts = e2e::StderrTexts(r.err);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "ended: report sent (exit code 0)");
  }
}

// 5. `vellomar 1 < /dev/null` on stdio, and a BBS that closed the caller's input
// at once: the whole report on standard output.
TEST_F(SysopLinesTest, StdioWithItsInputAtItsEndStillGetsTheReport) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  const std::vector<std::string> env = e2e::DoorEnv(dir, {"DOOR_COM1=stdio", "DOOR_CONSOLE=none"});
  ProcessResult from_null = RunProcess({"/bin/sh", "-c", "exec \"$0\" 1 </dev/null", DoorBinary()}, env, dir);
  EXPECT_EQ(from_null.exit_code, 0) << from_null.err;
  EXPECT_EQ(from_null.out, e2e::ExpectedCallerStream("\n\r"));
  ProcessResult closed_pipe = RunProcess({DoorBinary(), "1"}, env, dir, "", 20000, false);
  EXPECT_EQ(closed_pipe.exit_code, 0) << closed_pipe.err;
  EXPECT_EQ(closed_pipe.out, e2e::ExpectedCallerStream("\n\r"));
}

// 6. Every line of a headless run is stamped, and the last one says how the run
// ended: the report sent, a call's end with its reason, a fatal error's number
// and meaning.
TEST_F(SysopLinesTest, TheLastLineSaysHowTheRunEnded) {
  // The report sent.
  ProcessResult sent = Door(e2e::DoorEnv(dir));
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
  EXPECT_EQ(e2e::StderrText(sent.err), "ended: report sent (exit code 0)\n");

  // The report sent to a caller whose drop file is missing: the door says nothing
  // of it on the local screen and ends with 0; the last line names the file.
  const std::string drop = testing_support::ReadFile(dir + "/KOLDOOR.1");
  std::filesystem::remove(dir + "/KOLDOOR.1");
  ProcessResult no_drop = Door(e2e::DoorEnv(dir));
  EXPECT_EQ(no_drop.exit_code, 0) << no_drop.err;
  EXPECT_EQ(e2e::StderrText(no_drop.err),
            "ended: report sent, without a drop file: " + dir + "\\KOLDOOR.1 could not be read (exit code 0)\n");
  testing_support::WriteFile(dir + "/KOLDOOR.1", drop);

  // A fatal file error.
  testing_support::WriteFile(dir + "/BBS2.DAT", std::string(100, '\0'));
  ProcessResult fatal = Door(e2e::DoorEnv(dir));
  EXPECT_EQ(fatal.exit_code, 100) << fatal.err;
  std::vector<std::string> texts = e2e::StderrTexts(fatal.err);
  ASSERT_EQ(texts.size(), 2u) << fatal.err;
  EXPECT_EQ(texts[0].rfind("Runtime error 100: read beyond end of file while ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "ended: error 100: read beyond end of file while reading " + dir + "/BBS2.DAT (exit code 100)");

  // A waiting door whose caller's input has ended: the carrier goes once nothing
  // more is sent, and the call ends "Lost carrier".
  e2e::MakeSampleBbs(dir);
  ProcessResult lost = RunProcess({"/bin/sh", "-c", "exec \"$0\" 1 </dev/null", SAMPLEDOOR_BINARY},
                                  e2e::DoorEnv(dir, {"DOOR_COM1=stdio", "DOOR_CONSOLE=none"}), dir);
  EXPECT_EQ(lost.exit_code, 0) << lost.err;
  texts = e2e::StderrTexts(lost.err, "1", "sampledoor");
  ASSERT_GE(texts.size(), 2u) << lost.err;
  EXPECT_EQ(texts[texts.size() - 2], "■ Lost carrier");
  EXPECT_EQ(texts.back(), "ended: Lost carrier (exit code 0)");
  EXPECT_NE(lost.out.find("What shall the door call you?"), std::string::npos);
}

}  // namespace

}  // namespace vellomar
