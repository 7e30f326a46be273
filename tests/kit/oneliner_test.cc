// The one-liner wall, an example door built out of the kit's tree against the
// installed kit (tests/kit/build_against_install.sh), run through its binary as a
// sysop runs it: in local mode at a real terminal with no BBS files at all, for a
// telnet caller, from another BBS's DOOR32.SYS with the caller's socket handed
// over, from each kind of drop file on the command line, and on four nodes at
// once adding to the one wall.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/tmux.h"

namespace vellomar {

namespace {

using e2e::LoopbackListener;
using e2e::TcpCaller;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::WriteFile;

const std::string kOut = KIT_OUT_DIR;

std::string Oneliner() { return kOut + "/examples/oneliner/oneliner"; }

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A DOOR32.SYS as a BBS writes it for a caller on its socket `handle`; `handle_name`
// is the caller's handle (line 7, beside the real name).
std::string Door32(int handle, int node, bool ansi, const std::string& handle_name = "Janey") {
  return "2\r\n" + std::to_string(handle) + "\r\n38400\r\nOther BBS 2.0\r\n17\r\nJane Caller\r\n" + handle_name +
         "\r\n50\r\n42\r\n" +
         (ansi ? "1" : "0") + "\r\n" + std::to_string(node) + "\r\n";
}

class OnelinerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(std::filesystem::exists(Oneliner())) << "the out-of-tree build is missing: " << Oneliner();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Runs `command` under bash in `dir` as the BBS does: the caller's connection on
  // descriptor 5 when `listener` is given, the door's exit code noted.
  void StartBbs(const std::string& door_command, const LoopbackListener* listener, const std::string& name = "bbs") {
    std::string script = "cd '" + dir + "' || exit 9\n";
    if (listener) script += "exec 5<>/dev/tcp/127.0.0.1/" + std::to_string(listener->port) + "\n";
    script += door_command + " 2>'" + dir + "/" + name + ".err'\necho $? > '" + dir + "/" + name + ".code'\n";
    WriteFile(dir + "/" + name + ".sh", script);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      execl("/bin/bash", "bash", (dir + "/" + name + ".sh").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(pid);
  }
  // The exit code the BBS noted for `name`, waiting for it.
  int ExitCode(const std::string& name = "bbs") {
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    children.clear();
    const std::string code = ReadFile(dir + "/" + name + ".code");
    return code.empty() ? -1 : std::stoi(code);
  }
  std::string Err(const std::string& name = "bbs") { return ReadFile(dir + "/" + name + ".err"); }
  std::string dir;
  std::vector<pid_t> children;
};

// The caller adds one line: the menu, the line, the yes/no question's default.
void AddLine(TcpCaller& caller, const std::string& text) {
  ASSERT_TRUE(caller.WaitFor("uit:")) << caller.Plain();
  caller.Send("a");
  ASSERT_TRUE(caller.WaitFor("Your line:")) << caller.Plain();
  caller.Send(text + "\r");
  ASSERT_TRUE(caller.WaitFor("(Y/n)?")) << caller.Plain();
  caller.Send("\r");
}

TEST_F(OnelinerTest, LocalModeRunsWithNoBbsFilesAtATerminal) {
  testing_support::TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start("cd '" + dir + "' && USER=tester '" + Oneliner() + "' -L; echo $? > '" + dir + "/../" +
                         std::filesystem::path(dir).filename().string() + ".code'"));
  ASSERT_TRUE(pane.WaitFor("nobody has written on the wall yet", 10000)) << pane.Capture();
  pane.SendText("a");
  ASSERT_TRUE(pane.WaitFor("Your line:", 5000)) << pane.Capture();
  pane.SendText("hello wall");
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitFor("(Y/n)?", 5000)) << pane.Capture();
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitFor("tester: hello wall", 5000)) << pane.Capture();
  pane.SendText("q");
  ASSERT_TRUE(pane.WaitExit(10000)) << pane.Capture();
  const std::string code_file = dir + "/../" + std::filesystem::path(dir).filename().string() + ".code";
  EXPECT_EQ(ReadFile(code_file), "0\n") << pane.Capture();
  std::filesystem::remove(code_file);
  EXPECT_EQ(ReadFile(dir + "/ONELINER.DAT"), "tester\thello wall\r\n");
  // Nothing but the wall (and the log it may write) was made or needed.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ONELINER.DAT" || name.rfind("LOG", 0) == 0) << name;
  }
}

// A DOOR.SYS on the command line, the caller on COM1, which the sysop attaches to
// a telnet listener.
TEST_F(OnelinerTest, ATelnetCallerFromADoorSysAddsALine) {
  WriteFile(dir + "/DOOR.SYS",
            "COM1:\r\n38400\r\n8\r\n3\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nTom Telnet\r\nTown\r\n555-1234\r\n555-1234\r\n"
            "secret\r\n50\r\n12\r\n01/03/27\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n");
  LoopbackListener probe;
  const int port = probe.port;
  probe.Close();
  StartBbs("DOOR_CONSOLE=none DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) + ",telnet '" + Oneliner() +
               "' -D DOOR.SYS",
           nullptr);
  TcpCaller caller;
  ASSERT_TRUE(caller.Connect(port, 10000)) << Err();
  AddLine(caller, "over telnet");
  ASSERT_TRUE(caller.WaitFor("Tom Telnet: over telnet")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("uit:"));
  caller.Send("q");
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_EQ(ExitCode(), 0) << Err();
  EXPECT_EQ(ReadFile(dir + "/ONELINER.DAT"), "Tom Telnet\tover telnet\r\n");
  EXPECT_TRUE(Contains(Err(), "oneliner[")) << Err();
}

// A BBS that hands its caller's socket over in DOOR32.SYS: a caller without ANSI
// sees the wall's .ASC screen, never the .ANS one, and never the bare file of the
// same name (here the door's own program, installed in the door's directory).
TEST_F(OnelinerTest, ADoor32SocketStartShowsAPlainCallerTheAscScreen) {
  WriteFile(dir + "/ONELINER.ASC", "PLAIN WALL SCREEN\r\n");
  WriteFile(dir + "/ONELINER.ANS", "\x1b[1;33mCOLOUR WALL SCREEN\r\n");
  std::filesystem::copy_file(Oneliner(), dir + "/ONELINER");
  std::filesystem::permissions(dir + "/ONELINER", std::filesystem::perms::owner_all);
  WriteFile(dir + "/DOOR32.SYS", Door32(5, 3, /*ansi=*/false));
  LoopbackListener listener;
  StartBbs("DOOR_CONSOLE=none ./ONELINER -D DOOR32.SYS", &listener);
  TcpCaller caller;
  ASSERT_TRUE(caller.Accept(listener, 10000)) << Err();
  ASSERT_TRUE(caller.WaitFor("PLAIN WALL SCREEN")) << caller.Plain() << Err();
  AddLine(caller, "plain text");
  ASSERT_TRUE(caller.WaitFor("Janey: plain text")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("uit:"));
  caller.Send("q");
  caller.WaitClosed(5000);
  EXPECT_EQ(ExitCode(), 0) << Err();
  EXPECT_FALSE(Contains(caller.raw(), "COLOUR WALL")) << caller.raw();
  EXPECT_FALSE(Contains(caller.raw(), "\x7f" "ELF")) << "the program itself was sent";
  EXPECT_FALSE(Contains(caller.raw(), "\x1b[")) << "a caller without ANSI got a sequence";
  // Stamped lines carry the door's name and the drop file's node.
  EXPECT_TRUE(Contains(Err(), "oneliner[")) << Err();
}

// Each kind of drop file, named on the command line, starts the door: here local
// logons, which with nobody at the keyboard end when the menu's time runs out
// (the clock run fast).
TEST_F(OnelinerTest, EveryKindOfDropFileOnTheCommandLine) {
  const struct {
    const char* file;
    std::string text;
  } cases[] = {
      {"DOOR32.SYS", "0\r\n0\r\n0\r\nOther BBS\r\n1\r\nLocal Lou\r\nLou\r\n50\r\n42\r\n1\r\n2\r\n"},
      {"DOOR.SYS", "COM0:\r\n0\r\n8\r\n2\r\n0\r\nY\r\nY\r\nY\r\nY\r\nLocal Lou\r\nTown\r\n1\r\n1\r\nx\r\n50\r\n12\r\n"
                   "01/03/27\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n"},
      {"DORINFO2.DEF", "Riverside BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nLocal\r\nLou\r\nHometown\r\n1\r\n"
                       "30\r\n25\r\n0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(dir + "/" + c.file, c.text);
    WriteFile(dir + "/DOOR.INI", "[oneliner]\r\nMenuSeconds = 10\r\n");
    ProcessResult r = RunProcess({Oneliner(), "--drop", dir + "/" + c.file},
                                 {"DOOR_CONSOLE=none", "DOOR_CLOCK_RATE=100"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "oneliner[")) << r.err;
    EXPECT_TRUE(Contains(r.err, "ended: No answer: back to the BBS.") || Contains(r.err, "ended: the caller went back"))
        << r.err;
    EXPECT_FALSE(Contains(r.err, "node ?")) << r.err;
  }
}

// The door's own setting: a wall file named in DOOR.INI, and a key it does not know
// refused with the line named.
TEST_F(OnelinerTest, TheDoorsOwnSettings) {
  WriteFile(dir + "/DOOR32.SYS", "0\r\n0\r\n0\r\nOther BBS\r\n1\r\nLocal Lou\r\nLou\r\n50\r\n42\r\n1\r\n1\r\n");
  WriteFile(dir + "/DOOR.INI", "WallFile = " + dir + "/SHARED.WAL\r\nWalFile = typo\r\n");
  ProcessResult bad = RunProcess({Oneliner(), "-D", dir + "/DOOR32.SYS"}, {"DOOR_CONSOLE=none"}, dir);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(Contains(bad.err, "line 2: WalFile: unknown key")) << bad.err;
  ProcessResult help = RunProcess({Oneliner(), "--help"}, {}, dir);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* want : {"oneliner 1.0: a one-liner wall", "WallFile", "ONELINER.DAT", "[oneliner]", "-L, --local"})
    EXPECT_TRUE(Contains(help.out, want)) << want << "\n" << help.out;
  ProcessResult version = RunProcess({Oneliner(), "--version"}, {}, dir);
  EXPECT_EQ(version.out.substr(0, 13), "oneliner 1.0\n");
  // Local mode on the node the command line names, where a BBS puts it.
  WriteFile(dir + "/DOOR.INI", "MenuSeconds = 10\r\n");
  ProcessResult local = RunProcess({Oneliner(), "-L", "3"}, {"DOOR_CONSOLE=none", "DOOR_CLOCK_RATE=100"}, dir);
  EXPECT_EQ(local.exit_code, 0) << local.err;
  EXPECT_TRUE(Contains(local.err, "node 3: ended: the caller went back to the BBS")) << local.err;
}

// The kit's own prompts have texts with no string table: the sample door's pause
// prompt from a DOOR32.SYS start with nothing but the drop file.
TEST_F(OnelinerTest, TheKitsPromptsSpeakWithoutAStringTable) {
  WriteFile(dir + "/DOOR32.SYS", Door32(5, 1, /*ansi=*/true));
  LoopbackListener listener;
  StartBbs("DOOR_CONSOLE=none '" + std::string(SAMPLEDOOR_BINARY) + "' -D DOOR32.SYS", &listener);
  TcpCaller caller;
  ASSERT_TRUE(caller.Accept(listener, 10000)) << Err();
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send("Jo\r");
  ASSERT_TRUE(caller.WaitFor("(Y/n)?")) << caller.Plain();
  caller.Send("n");
  ASSERT_TRUE(caller.WaitFor("Press any key to continue")) << caller.Plain();
  caller.Send(" ");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  caller.Send("q");
  caller.WaitClosed(5000);
  EXPECT_EQ(ExitCode(), 0) << Err();
}

// The caller's side of a door for the many-nodes run: a connection and a reader
// that forgets what it has matched, so that a long run stays cheap.
class QuickCaller {
 public:
  bool Accept(const LoopbackListener& listener) {
    pollfd p{listener.fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    fd_ = accept(listener.fd, nullptr, nullptr);
    return fd_ >= 0;
  }
  ~QuickCaller() {
    if (fd_ >= 0) close(fd_);
  }
  void Send(const std::string& s) { (void)!send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  bool WaitFor(const std::string& text) {
    for (;;) {
      const size_t at = seen_.find(text);
      if (at != std::string::npos) {
        seen_.erase(0, at + text.size());
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;
      char buf[8192];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string seen_;
};

// Four nodes add 500 lines each to one wall at the same moment, the wall not there
// yet: every line is there once.
TEST_F(OnelinerTest, FourNodesAddingAtOnceLoseNoLine) {
  constexpr int kNodes = 4, kLines = 500;
  WriteFile(dir + "/DOOR.INI", "KeepLines = 100000\r\nShowLines = 1\r\n");
  std::vector<std::unique_ptr<LoopbackListener>> listeners;
  for (int n = 1; n <= kNodes; ++n) {
    listeners.push_back(std::make_unique<LoopbackListener>());
    WriteFile(dir + "/DOOR32." + std::to_string(n), Door32(5, n, true, "Node" + std::to_string(n)));
    StartBbs("DOOR_CONSOLE=none '" + Oneliner() + "' -D DOOR32." + std::to_string(n), listeners.back().get(),
             "node" + std::to_string(n));
  }
  std::vector<std::thread> callers;
  std::vector<int> added(kNodes, 0);
  for (int n = 0; n < kNodes; ++n) {
    callers.emplace_back([&, n] {
      QuickCaller c;
      if (!c.Accept(*listeners[static_cast<size_t>(n)])) return;
      for (int i = 0; i < kLines; ++i) {
        if (!c.WaitFor("uit:")) return;
        c.Send("a");
        if (!c.WaitFor("Your line:")) return;
        c.Send("line " + std::to_string(i) + "\r");
        if (!c.WaitFor("(Y/n)?")) return;
        c.Send("\r");
        ++added[static_cast<size_t>(n)];
      }
      if (c.WaitFor("uit:")) c.Send("q");
    });
  }
  for (std::thread& t : callers) t.join();
  for (int n = 1; n <= kNodes; ++n) EXPECT_EQ(ExitCode("node" + std::to_string(n)), 0) << Err("node" + std::to_string(n));
  for (int n = 0; n < kNodes; ++n) EXPECT_EQ(added[static_cast<size_t>(n)], kLines) << "node " << n + 1;
  const std::string wall = ReadFile(dir + "/ONELINER.DAT");
  std::vector<std::vector<int>> seen(kNodes, std::vector<int>(kLines, 0));
  size_t at = 0, lines = 0;
  while (at < wall.size()) {
    const size_t end = wall.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = wall.substr(at, end - at);
    at = end + 2;
    ++lines;
    int node = 0, i = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Node%d\tline %d", &node, &i), 2) << line;
    ++seen[static_cast<size_t>(node - 1)][static_cast<size_t>(i)];
  }
  EXPECT_EQ(lines, static_cast<size_t>(kNodes * kLines));
  for (int n = 0; n < kNodes; ++n)
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[static_cast<size_t>(n)][static_cast<size_t>(i)], 1) << n + 1 << " " << i;
  EXPECT_FALSE(std::filesystem::exists(dir + "/ONELINER.DAT.$$$"));
}

}  // namespace

}  // namespace vellomar
