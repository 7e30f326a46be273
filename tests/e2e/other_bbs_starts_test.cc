// The sample door started as the BBSes that sysops run on Linux start a native
// door, each from a drop file written here line by line as that BBS writes it:
//  - Synchronet: DOOR32.SYS comm type 2 naming a socket that carries plain bytes
//    (the BBS decoded telnet), taken raw; FFh goes once each way;
//  - ENiGMA½: door32.sys with handle -1, the caller on a pseudo-terminal that is
//    the door's standard input, output and error;
//  - a standard-I/O door: comm type 0 with the sysop's DOOR_COM1=stdio;
//  - WWIV: comm type 0 with the caller's socket in line 2 all the same, seconds
//    in the minutes line, and no TERM;
// each through to its menu, ended by the BBS's one SIGHUP within a second as a
// lost carrier (exit code 0). Also: no answer to the caller's repeated WILL NAWS
// on a handed socket, and the socket left connected for the BBS when time runs
// out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The door's settings for the test BBS's files: everything in `dir`.
void WriteDoorIni(const std::string& dir) {
  WriteFile(dir + "/DOOR.INI", "TextDir = " + dir + "\nStringDir = " + dir + "\nDataDir = " + dir + "\nLogDir = " +
                                   dir + "\nHangupText = ATH0\n");
}

// A file's text once it ends in a line end (at most timeout_ms).
std::string WhenWritten(const std::string& path, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    const std::string text = ReadFile(path);
    if (!text.empty() && text.back() == '\n') return text;
    usleep(5000);
  }
  return "";
}

class OtherBbsStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    MakeSampleBbs(dir);
    WriteDoorIni(dir);
    // The string table of each node these BBSes start the door on.
    for (const char* node : {"2", "4", "10"}) WriteFile(dir + "/STRS1." + node, ReadFile(dir + "/STRS1.1"));
  }
  void TearDown() override {
    caller.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The BBS that hands its socket over: a shell that connects to the test (the
  // caller) as descriptor 5, runs the door with `env` in the background (its
  // process id in door.pid), notes its exit code and then uses the connection
  // itself: a line to the caller and the caller's answer. `line`: the door's
  // command line instead of the bare program.
  void StartSocketBbs(const std::string& env, const std::string& line = "") {
    const std::string door = line.empty() ? "'" + std::string(SAMPLEDOOR_BINARY) + "'" : line;
    WriteFile(dir + "/bbs.sh",
              "cd '" + dir + "' || exit 9\n"
              "exec 5<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) + "\n" +
                  env + " " + door + " &\n"
                  "echo $! > door.pid\n"
                  "wait $!\n"
                  "echo $? > exit-code\n"
                  "printf 'BBS AFTER THE DOOR\\r\\n' >&5\n"
                  "read -r -t 10 answer <&5 && echo \"$answer\" > answer\n");
    ASSERT_TRUE(bbs.Start({"/bin/bash", dir + "/bbs.sh"}, {}, dir, dir + "/err.txt"));
    ASSERT_TRUE(caller.Accept(listener, 10000)) << ReadFile(dir + "/err.txt");
  }
  pid_t DoorPid() {
    const std::string text = WhenWritten(dir + "/door.pid");
    return text.empty() ? -1 : std::stoi(text);
  }
  // The BBS's one SIGHUP when its caller leaves: the door's exit code, and how
  // long it took to end.
  int HangUpSocketBbs(int64_t* took_ms) {
    const pid_t pid = DoorPid();
    EXPECT_GT(pid, 0);
    const int64_t sent = NowMs();
    kill(pid, SIGHUP);
    const std::string code = WhenWritten(dir + "/exit-code");
    *took_ms = NowMs() - sent;
    return code.empty() ? -2 : std::stoi(code);
  }
  // After the door: the BBS's connection still carries its bytes both ways.
  void ExpectConnectionStillTheBbss() {
    ASSERT_TRUE(caller.WaitFor("BBS AFTER THE DOOR")) << caller.Plain();
    caller.Send("caller still here\n");
    EXPECT_EQ(WhenWritten(dir + "/answer"), "caller still here\n");
  }
  // The caller's way to the menu, with `name` as the name typed.
  void ReachMenu(const std::string& name) {
    ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain() << ReadFile(dir + "/err.txt");
    caller.Send(name + "\r");
    ASSERT_TRUE(caller.WaitFor("Read the door's long text")) << caller.Plain();
    caller.Send("n");
    ASSERT_TRUE(caller.WaitFor(kPausePrompt)) << caller.Plain();
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  }
  std::string Err() { return ReadFile(dir + "/err.txt"); }

  std::string dir;
  LoopbackListener listener;
  TcpCaller caller;
  DoorRun bbs;
};

// Synchronet's DOOR32.SYS for a socket door (LF, its name and version in line
// 4), the socket carrying plain bytes: raw, as the door knows of Synchronet
// without DOOR_HANDED. The caller's FFh reaches the door once and comes back
// once; one SIGHUP ends the call.
TEST_F(OtherBbsStartTest, SynchronetSocketDoorRaw) {
  WriteFile(dir + "/DOOR32.SYS", Join({"2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "3",
                                       "Ann Caller", "Annie", "60", "253", "1", "2"},
                                      "\n"));
  StartSocketBbs("DOOR_DROP=DOOR32.SYS DOOR_INI=DOOR.INI DOOR_CONSOLE=none");
  ASSERT_NO_FATAL_FAILURE(ReachMenu(std::string("A\xFF" "B", 3)));
  EXPECT_TRUE(Contains(caller.Plain(), std::string("Hello, A\xFF" "B!", 11))) << testing::PrintToString(caller.raw());
  EXPECT_FALSE(Contains(caller.raw(), "\xFF\xFF")) << "FFh once, not doubled";
  caller.Send("T");
  ASSERT_TRUE(caller.WaitFor("You have 253 minutes left.")) << caller.Plain();
  int64_t took = 0;
  EXPECT_EQ(HangUpSocketBbs(&took), 0);
  EXPECT_LT(took, 1000);
  EXPECT_TRUE(Contains(Err(), "sampledoor[")) << Err();
  EXPECT_TRUE(Contains(Err(), "node 2: ended: Lost carrier (SIGHUP), the caller's line: COM1 on the drop file's "
                              "handle 5, a socket (raw) (exit code 0)"))
      << Err();
  EXPECT_FALSE(Contains(Err(), "node ?")) << Err();
}

// A caller's client that repeats WILL NAWS and WILL TTYPE on a handed socket
// (telnet, the default) gets no answer from the door: what the BBS agreed
// stands. When time runs out the door ends and the socket stays the BBS's.
TEST_F(OtherBbsStartTest, HandedSocketAnswersNoNegotiationAndIsLeftAtTimeUp) {
  WriteFile(dir + "/DOOR32.SYS",
            Join({"2", "5", "38400", "Other BBS", "1", "Jane Caller", "Janey", "50", "4", "1", "1"}, "\r\n"));
  StartSocketBbs("DOOR_DROP=DOOR32.SYS DOOR_INI=DOOR.INI DOOR_CONSOLE=none DOOR_CLOCK_RATE=60");
  const std::string offers("\xFF\xFB\x1F\xFF\xFB\x18", 6);
  caller.Send(offers);
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send(offers + "Tester\r" + offers);
  ASSERT_TRUE(caller.WaitFor("Hello, Tester!")) << caller.Plain();
  EXPECT_FALSE(Contains(caller.raw(), "\xFF")) << "no negotiation, no answer: " << testing::PrintToString(caller.raw());
  // Four minutes on a clock sixty times as fast: about four seconds.
  ASSERT_TRUE(caller.WaitFor("NO TIME LEFT SCREEN", 15000)) << caller.Plain();
  EXPECT_EQ(WhenWritten(dir + "/exit-code", 15000), "0\n");
  EXPECT_FALSE(caller.closed());
  ExpectConnectionStillTheBbss();
  EXPECT_FALSE(Contains(caller.raw(), "ATH0")) << "no hang-up of the BBS's caller";
  EXPECT_TRUE(Contains(Err(), "ended: Usertime expired")) << Err();
}

// The caller on a pseudo-terminal: the test holds its master side; the door
// starts in a session of its own with the terminal as standard input, output
// and error, as a BBS that runs its doors on a pseudo-terminal starts them.
class PtyDoor {
 public:
  bool Start(const std::vector<std::string>& argv, std::vector<std::string> env, const std::string& cwd) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const std::string slave = ptsname(master_);
    env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      ExecClean(args, envp);
    }
    return true;
  }
  ~PtyDoor() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  void Send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // Waits until the text received (colour sequences removed) holds `text` after
  // everything an earlier WaitFor found.
  bool WaitFor(const std::string& text, int timeout_ms = 10000) {
    for (int64_t end = NowMs() + timeout_ms; NowMs() < end;) {
      const size_t at = Plain().find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      Read(50);
    }
    return false;
  }
  // Everything the door wrote, read until it has been quiet for `quiet_ms`.
  const std::string& Drain(int quiet_ms = 200) {
    while (Read(quiet_ms)) {
    }
    return received_;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The exit code within timeout_ms, -1 for a signal, -2 still running.
  int Wait(int timeout_ms) {
    for (int64_t end = NowMs() + timeout_ms;;) {
      int status = 0;
      Read(0);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (NowMs() >= end) return -2;
      usleep(1000);
    }
  }
  const std::string& received() const { return received_; }
  std::string Plain() const {
    std::string out;
    for (size_t i = 0; i < received_.size(); ++i) {
      if (received_[i] == '\x1b' && i + 1 < received_.size() && received_[i + 1] == '[') {
        size_t j = i + 2;
        while (j < received_.size() && !(received_[j] >= '@' && received_[j] <= '~')) ++j;
        i = j;
        continue;
      }
      out += received_[i];
    }
    return out;
  }

 private:
  bool Read(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1 || !(p.revents & POLLIN)) return false;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    received_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string received_;
  size_t seen_ = 0;
};

// ENiGMA½'s door32.sys: comm type 2 with handle -1 (it cannot hand its socket
// on), CR LF, node 10; the door line names the line as the sysop's wire. No
// stamped line reaches the caller's screen: standard error is the caller's
// terminal, so they go to the node's log; one SIGHUP ends the call.
TEST_F(OtherBbsStartTest, EnigmaOnAPseudoTerminal) {
  WriteFile(dir + "/door32.sys", Join({"2", "-1", "57600", "ENiGMA 1/2 BBS 0.0.14", "5", "Zed Caller", "zed", "30",
                                       "60", "1", "10"},
                                      "\r\n"));
  PtyDoor door;
  ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY},
                         {"DOOR_DROP=" + dir + "/door32.sys", "DOOR_INI=" + dir + "/DOOR.INI", "DOOR_COM1=stdio",
                          "TERM=ansi", "DOOR_WRONG_NAME=1"},
                         dir));
  ASSERT_TRUE(door.WaitFor("What shall the door call you?")) << door.received();
  door.Send("Tester\r");
  ASSERT_TRUE(door.WaitFor("Read the door's long text")) << door.received();
  door.Send("n");
  ASSERT_TRUE(door.WaitFor(kPausePrompt)) << door.received();
  door.Send(" ");
  ASSERT_TRUE(door.WaitFor("Your choice:")) << door.received();
  door.Send("T");
  ASSERT_TRUE(door.WaitFor("You have 60 minutes left.")) << door.received();
  const int64_t sent = NowMs();
  door.Signal(SIGHUP);
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_LT(NowMs() - sent, 1000);
  const std::string& screen = door.Drain();
  EXPECT_FALSE(Contains(screen, "sampledoor[")) << testing::PrintToString(screen);
  EXPECT_FALSE(Contains(screen, "DOOR_WRONG_NAME")) << "not even the warning at boot";
  const std::string log = ReadFile(dir + "/LOG10.TXT");
  EXPECT_TRUE(Contains(log, "sampledoor[")) << log;
  EXPECT_TRUE(Contains(log, "node 10: ended: Lost carrier (SIGHUP), the caller's line: COM1 on the sysop's wire "
                            "DOOR_COM1 (the drop file says comm type 2, handle -1) (exit code 0)"))
      << log;
}

// The same file without the sysop's wire, standard input and output a
// terminal with a type: they are the local console's, so the door says what to
// set instead of drawing its screen for the caller.
TEST_F(OtherBbsStartTest, NoDescriptorOnTheLocalConsoleSaysWhatToSet) {
  WriteFile(dir + "/door32.sys", Join({"2", "-1", "57600", "ENiGMA 1/2 BBS 0.0.14", "5", "Zed Caller", "zed", "30",
                                       "60", "1", "10"},
                                      "\r\n"));
  PtyDoor door;
  ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY},
                         {"DOOR_DROP=" + dir + "/door32.sys", "DOOR_INI=" + dir + "/DOOR.INI", "TERM=xterm"}, dir));
  EXPECT_EQ(door.Wait(10000), 1);
  EXPECT_TRUE(Contains(door.Drain(), "set DOOR_COM1=stdio")) << door.received();
}

// A standard-I/O door's comm-type-0 file with the sysop's DOOR_COM1=stdio: the
// caller on standard input and output (a connection), not a local logon that
// draws nothing; one SIGHUP ends it.
TEST_F(OtherBbsStartTest, CommTypeZeroWithStdio) {
  WriteFile(dir + "/door32.sys", Join({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "3",
                                       "Ann Caller", "Annie", "60", "30", "1", "4"},
                                      "\n"));
  const int line = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(listener.port));
  ASSERT_EQ(connect(line, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_TRUE(caller.Accept(listener, 5000));
  DoorRun door;
  ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY},
                         {"DOOR_DROP=" + dir + "/door32.sys", "DOOR_INI=" + dir + "/DOOR.INI", "DOOR_COM1=stdio"},
                         dir, dir + "/err.txt", line, line));
  close(line);
  ASSERT_NO_FATAL_FAILURE(ReachMenu("Tester"));
  const int64_t sent = NowMs();
  door.Signal(SIGHUP);
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_LT(NowMs() - sent, 1000);
  EXPECT_TRUE(Contains(Err(), "node 4: ended: Lost carrier (SIGHUP), the caller's line: COM1 on the sysop's wire "
                              "DOOR_COM1 (the drop file says comm type 0, handle -1) (exit code 0)"))
      << Err();
}

// WWIV on Linux: comm type 0, the caller's socket in line 2 all the same, 15180
// seconds (253 minutes) in the minutes line, LF; the door runs on a terminal
// without TERM (wwivd as a service). The caller sees 253 minutes; one SIGHUP.
TEST_F(OtherBbsStartTest, WwivSocketUnderCommTypeZero) {
  WriteFile(dir + "/door32.sys",
            Join({"0", "5", "38400", "WWIV 5.9.0.3984", "1", "Ann Caller", "Annie", "50", "15180", "1", "1"}, "\n"));
  WriteFile(dir + "/bbs.sh",
            "cd '" + dir + "' || exit 9\n"
            "exec 5<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) + "\n"
            "DOOR_DROP=door32.sys DOOR_INI=DOOR.INI '" + SAMPLEDOOR_BINARY + "' 2>err.txt &\n"
            "echo $! > door.pid\n"
            "wait $!\n"
            "echo $? > exit-code\n");
  PtyDoor wwivd;  // the terminal the service left its doors: no TERM
  ASSERT_TRUE(wwivd.Start({"/bin/bash", dir + "/bbs.sh"}, {}, dir));
  ASSERT_TRUE(caller.Accept(listener, 10000)) << wwivd.Drain();
  ASSERT_NO_FATAL_FAILURE(ReachMenu("Tester"));
  caller.Send("T");
  ASSERT_TRUE(caller.WaitFor("You have 253 minutes left.")) << caller.Plain();
  int64_t took = 0;
  EXPECT_EQ(HangUpSocketBbs(&took), 0);
  EXPECT_LT(took, 1000);
  EXPECT_TRUE(Contains(Err(), "node 1: ended: Lost carrier (SIGHUP), the caller's line: COM1 on descriptor 5, a "
                              "connected socket though the drop file says comm type 0 (telnet) (exit code 0)"))
      << Err();
}

// The door is waiting: asleep in the machine's poll (what the kernel says of it).
bool WaitsInPoll(pid_t pid, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (Contains(ReadFile("/proc/" + std::to_string(pid) + "/wchan"), "poll")) return true;
    usleep(5000);
  }
  return false;
}

// The first SIGHUP or SIGTERM on a local logon: beside a line that is attached
// but not used (DOOR_COM1=stdio) the call ends as on a lost carrier (exit code
// 0, the node file idle); with no line at all the signal ends the door at once.
TEST_F(OtherBbsStartTest, FirstSignalEndsALocalLogon) {
  SampleBbsOptions local;
  local.speed = 0;
  MakeSampleBbs(dir, local);
  for (const bool with_line : {true, false}) {
    SCOPED_TRACE(with_line ? "a line attached" : "no line");
    std::vector<std::string> env{"KOLTAN=" + dir, "DOOR_CONSOLE=none"};
    if (with_line) env.push_back("DOOR_COM1=stdio");
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
    DoorRun door;
    ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY, "1"}, env, dir, dir + "/err.txt", to_door[0], from_door[1]));
    close(to_door[0]);
    close(from_door[1]);
    ASSERT_TRUE(WaitsInPoll(door.pid()));
    const int64_t sent = NowMs();
    door.Signal(with_line ? SIGTERM : SIGHUP);
    const int code = door.Wait(5000);
    EXPECT_LT(NowMs() - sent, 1000);
    if (with_line) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(Contains(Err(), "ended: Lost carrier (SIGTERM) (exit code 0)")) << Err();
    } else {
      EXPECT_TRUE(door.signalled());
    }
    EXPECT_EQ(ReadFile(dir + "/NODE.1").size(), 106u) << "the node handed back";
    close(to_door[1]);
    close(from_door[0]);
  }
}

// Each of the files is what `bbsfile check --drop` accepts too.
TEST_F(OtherBbsStartTest, BbsfileAcceptsEveryFile) {
  const std::pair<const char*, std::string> files[] = {
      {"DOOR32.SYS", Join({"2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "3", "Ann Caller", "Annie",
                           "60", "253", "1", "2"},
                          "\n")},
      {"door32.sys", Join({"2", "-1", "57600", "ENiGMA 1/2 BBS 0.0.14", "5", "Zed Caller", "zed", "30", "60", "1",
                           "10"},
                          "\r\n")},
      {"stdio/door32.sys", Join({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "3", "Ann Caller",
                                 "Annie", "60", "30", "1", "4"},
                                "\n")},
      {"wwiv/door32.sys",
       Join({"0", "5", "38400", "WWIV 5.9.0.3984", "1", "Ann Caller", "Annie", "50", "15180", "1", "1"}, "\n")},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    WriteFile(dir + "/" + name, text);
    testing_support::ProcessResult r = testing_support::RunProcess(
        {testing_support::BbsfileBinary(), "check", "--drop", dir + "/" + name}, {}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_FALSE(Contains(r.out, "refused")) << r.out;
  }
  testing_support::ProcessResult r = testing_support::RunProcess(
      {testing_support::BbsfileBinary(), "check", "--drop", dir + "/wwiv/door32.sys"}, {}, dir);
  EXPECT_TRUE(Contains(r.out, "253 minutes (15180 seconds")) << r.out;
}

// The indented lines of doc/other-bbses.md's section `heading`.
std::vector<std::string> DocLines(const std::string& heading) {
  std::ifstream in(std::string(SOURCE_DIR) + "/doc/other-bbses.md");
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) {
      inside = line == heading;
      continue;
    }
    if (inside && line.rfind("    ", 0) == 0) lines.push_back(line.substr(4));
  }
  return lines;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The door lines of doc/other-bbses.md, run as each BBS runs them with what it
// puts in for its placeholders.
TEST_F(OtherBbsStartTest, TheDocsSynchronetLine) {
  std::string command;
  for (const std::string& l : DocLines("## Synchronet"))
    if (l.rfind("Command Line ", 0) == 0 && command.empty()) command = l.substr(l.find('/'));
  ASSERT_EQ(command.rfind("/usr/local/bin/sampledoor ", 0), 0u) << command;
  command = Replace(Replace(command, "/usr/local/bin/sampledoor", std::string("'") + SAMPLEDOOR_BINARY + "'"), "%f",
                    dir + "/DOOR32.SYS");
  WriteFile(dir + "/DOOR32.SYS", Join({"2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "3",
                                       "Ann Caller", "Annie", "60", "253", "1", "2"},
                                      "\n"));
  StartSocketBbs("DOOR_INI=DOOR.INI DOOR_CONSOLE=none", command);
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain() << Err();
  caller.Send(std::string("A\xFF" "B\r", 4));
  ASSERT_TRUE(caller.WaitFor(std::string("Hello, A\xFF" "B!", 11))) << caller.Plain();
  int64_t took = 0;
  EXPECT_EQ(HangUpSocketBbs(&took), 0) << Err();
}

TEST_F(OtherBbsStartTest, TheDocsEnigmaLines) {
  std::vector<std::string> args{SAMPLEDOOR_BINARY};
  std::vector<std::string> env{"DOOR_INI=" + dir + "/DOOR.INI", "TERM=ansi"};
  for (const std::string& l : DocLines("## ENiGMA½")) {
    const std::string t = l.substr(l.find_first_not_of(' '));
    if (t.rfind("args: [", 0) == 0) {
      for (size_t at = t.find('"'); at != std::string::npos; at = t.find('"', t.find('"', at + 1) + 1))
        args.push_back(t.substr(at + 1, t.find('"', at + 1) - at - 1));
    }
    if (t.rfind("env: { ", 0) == 0) {
      const std::string key = t.substr(7, t.find(':', 7) - 7);
      const size_t q = t.find('"');
      env.push_back(key + "=" + t.substr(q + 1, t.find('"', q + 1) - q - 1));
    }
  }
  ASSERT_EQ(args.size(), 5u);
  for (std::string& a : args) a = Replace(Replace(a, "{dropFilePath}", dir + "/door32.sys"), "{node}", "10");
  WriteFile(dir + "/door32.sys", Join({"2", "-1", "57600", "ENiGMA 1/2 BBS 0.0.14", "5", "Zed Caller", "zed", "30",
                                       "60", "1", "10"},
                                      "\r\n"));
  PtyDoor door;
  ASSERT_TRUE(door.Start(args, env, dir));
  ASSERT_TRUE(door.WaitFor("What shall the door call you?")) << door.received();
  door.Signal(SIGHUP);
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_FALSE(Contains(door.Drain(), "sampledoor[")) << door.received();
}

TEST_F(OtherBbsStartTest, TheDocsWwivLine) {
  const std::vector<std::string> lines = DocLines("## WWIV 5");
  ASSERT_FALSE(lines.empty());
  std::string command = Replace(lines.front(), "/srv/wwiv/doors/sample", dir);
  command = Replace(Replace(Replace(command, "/usr/local/bin/sampledoor", SAMPLEDOOR_BINARY), "%E",
                            dir + "/door32.sys"),
                    "%N", "1");
  WriteFile(dir + "/door32.sys",
            Join({"0", "5", "38400", "WWIV 5.9.0.3984", "1", "Ann Caller", "Annie", "50", "15180", "1", "1"}, "\n"));
  WriteFile(dir + "/line.sh", command + "\n");
  StartSocketBbs("DOOR_CONSOLE=none", "/bin/bash -c \"$(cat line.sh)\"");
  ASSERT_NO_FATAL_FAILURE(ReachMenu("Tester"));
  caller.Send("T");
  ASSERT_TRUE(caller.WaitFor("You have 253 minutes left.")) << caller.Plain();
  caller.Send("Q");
  EXPECT_EQ(WhenWritten(dir + "/exit-code"), "0\n") << Err();
  ExpectConnectionStillTheBbss();
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
