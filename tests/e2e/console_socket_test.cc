// The sysop's seat on a headless node, through the binaries: the sample door runs
// with DOOR_CONSOLE=socket:PATH and no terminal, its caller on a TCP line; the
// sysop attaches with vellomar-console in a real terminal (tmux), sees the
// caller's screen and the status line, and the sysop's keys act as on a local
// console. The socket is gone after every kind of end.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/terminal/seat_protocol.h"
#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Connects to a Unix socket; -1 when nobody serves it.
int ConnectTo(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads `n` bytes (at most timeout_ms); fewer when the peer closed or was slow.
std::string ReadBytes(int fd, size_t n, int timeout_ms = 5000) {
  std::string all;
  for (int waited = 0; all.size() < n && waited < timeout_ms;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      waited += 50;
      continue;
    }
    char buf[16384];
    ssize_t got = read(fd, buf, std::min(sizeof buf, n - all.size()));
    if (got <= 0) break;
    all.append(buf, static_cast<size_t>(got));
  }
  return all;
}

// Reads until the peer closes (at most timeout_ms); everything it sent.
std::string ReadToEnd(int fd, int timeout_ms = 5000) {
  std::string all;
  for (int waited = 0; waited < timeout_ms;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      waited += 50;
      continue;
    }
    char buf[16384];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

class ConsoleSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    socket_path = dir + "/node1.sock";
  }
  void TearDown() override {
    caller.Close();
    pane.reset();
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Starts the door headless (no terminal, standard error to a file); with
  // `take_call` the caller takes its connection.
  void StartDoor(const SampleBbsOptions& o = {}, bool take_call = true, bool make_bbs = true) {
    if (make_bbs) MakeSampleBbs(dir, o);
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int null_fd = open("/dev/null", O_RDWR);
      int err_fd = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(err_fd, 2);
      const std::string koltan = "KOLTAN=" + dir;
      const std::string com = "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port);
      const std::string console = "DOOR_CONSOLE=socket:" + dir + "/node%n.sock";
      const char* env[] = {koltan.c_str(), com.c_str(), console.c_str(), "PATH=/usr/bin:/bin", nullptr};
      const char* argv[] = {SAMPLEDOOR_BINARY, "1", nullptr};
      execve(SAMPLEDOOR_BINARY, const_cast<char**>(argv), const_cast<char**>(env));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    if (take_call) {
      ASSERT_TRUE(caller.Accept(listener, 10000)) << Stderr();
    }
  }

  // The caller answers the door's first questions; the door then waits at its menu.
  void ReachMenu() { ASSERT_NO_FATAL_FAILURE(CallerReachesMenu(caller)); }

  // The sysop attaches in a fresh terminal of `rows` rows; waits until the door's
  // screen shows.
  void Attach(int rows = 25) {
    // The terminal's server must not hold the caller's connection open.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      int fd = std::stoi(e.path().filename().string());
      if (fd > 2) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    pane = std::make_unique<testing_support::TmuxPane>(80, rows);
    ASSERT_TRUE(pane->Start(std::string("'") + VELLOMAR_CONSOLE_BINARY + "' '" + socket_path + "'; echo $? > '" +
                            dir + "/attach-code'"));
    ASSERT_TRUE(pane->WaitFor(" User:Caller", 5000)) << pane->Capture();
  }
  // Ctrl-] leaves the door running; the attach program ends with 0.
  void Detach() {
    std::filesystem::remove(dir + "/attach-code");
    pane->SendKeys("C-]");
    ASSERT_TRUE(pane->WaitFor("the door goes on", 5000)) << pane->Capture();
    EXPECT_EQ(WaitFile(dir + "/attach-code"), "0\n");
    pane.reset();
  }

  std::string WaitFile(const std::string& path) {
    for (int waited = 0; waited < 10000; waited += 20) {
      std::string text = testing_support::ReadFile(path);
      if (!text.empty() && text.back() == '\n') return text;
      usleep(20000);
    }
    return "";
  }

  // The visible rows of the sysop's terminal of `rows` rows, 0-based.
  std::vector<std::string> Rows(size_t rows = 25) {
    std::vector<std::string> all;
    std::stringstream ss(pane->Capture());
    std::string r;
    while (std::getline(ss, r)) all.push_back(r);
    while (all.size() < rows) all.push_back("");
    return std::vector<std::string>(all.end() - static_cast<long>(rows), all.end());
  }
  bool RowShows(int row, const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      if (Contains(Rows()[static_cast<size_t>(row)], text)) return true;
      usleep(20000);
    }
    return false;
  }

  // The door's exit code (-1 killed by a signal, -2 still running after 15 s).
  int WaitDoor() {
    for (int waited = 0; waited < 15000; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -2;
  }
  bool WaitSocket() {
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(socket_path)) return true;
      usleep(10000);
    }
    return false;
  }
  std::string Stderr() { return testing_support::ReadFile(dir + "/stderr.txt"); }

 public:
  std::string dir, socket_path;
  pid_t pid = -1;
  LoopbackListener listener;
  TcpCaller caller;
  std::unique_ptr<testing_support::TmuxPane> pane;
};

// The attached sysop sees the caller's screen and the status line; Alt-0, F10 and
// PgUp act as on a local console, and Alt-X ends the door with exit code 100.
TEST_F(ConsoleSocketTest, TheSysopKeysActThroughTheAttachedConsole) {
  StartDoor();
  ReachMenu();
  Attach();
  EXPECT_TRUE(pane->WaitFor("Your choice:", 5000)) << pane->Capture();
  EXPECT_TRUE(RowShows(0, "Time:        60")) << Rows()[0];
  // The socket is the owner's alone.
  struct stat st {};
  ASSERT_EQ(stat(socket_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  pane->SendKeys("M-0");
  EXPECT_TRUE(RowShows(1, " Password:********")) << Rows()[1];
  pane->SendKeys("PPage");
  EXPECT_TRUE(RowShows(0, "Time:        65")) << Rows()[0];
  pane->SendKeys("F10");
  bool hidden = false;
  for (int i = 0; i < 250 && !hidden; ++i) {
    hidden = !Contains(pane->Capture(), " User:Caller");
    if (!hidden) usleep(20000);
  }
  EXPECT_TRUE(hidden) << pane->Capture();
  pane->SendKeys("F10");
  EXPECT_TRUE(RowShows(0, " User:Caller")) << pane->Capture();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitDoor(), 100) << Stderr();
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_FALSE(std::filesystem::exists(socket_path));
  // The attach program sees the door end and gives the terminal back.
  EXPECT_TRUE(pane->WaitFor("the door on node 1 has ended", 5000)) << pane->Capture();
  EXPECT_TRUE(Contains(Stderr(), "ended: Sysop exit. (exit code 100)")) << Stderr();
}

// On the usual 80x24 terminal the attached sysop sees what the door's own
// terminal console shows there: the status line, the rows around the cursor (the
// menu the door waits at, on the PC's 25th row) and the note of the rows shown.
TEST_F(ConsoleSocketTest, AShortTerminalShowsTheRowsAroundTheCursor) {
  StartDoor();
  ReachMenu();
  for (int answer = 0; answer < 6; ++answer) {
    caller.Send("T");
    ASSERT_TRUE(caller.WaitFor("minutes left.")) << caller.Plain();
    ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  }
  Attach(24);
  const std::string notice = " Rows 1-2, 5-25 of 25 shown: the terminal has 24 rows";
  std::vector<std::string> rows;
  for (int i = 0; i < 250; ++i) {
    rows = Rows(24);
    if (Contains(rows[22], "Your choice:") && Contains(rows[23], notice)) break;
    usleep(20000);
  }
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  EXPECT_TRUE(Contains(rows[0], " User:Caller")) << all;
  EXPECT_TRUE(Contains(rows[21], "[T] Time left")) << all;
  EXPECT_TRUE(Contains(rows[22], "Your choice:")) << all;
  EXPECT_EQ(rows[23].substr(0, notice.size()), notice) << all;
  caller.Send("Q");
  ASSERT_TRUE(caller.WaitFor("Back to the BBS.")) << caller.Plain();
  EXPECT_EQ(WaitDoor(), 0) << Stderr();
  EXPECT_TRUE(pane->WaitFor("the door on node 1 has ended", 5000)) << pane->Capture();
}

// F1 from the attached sysop opens the line chat: the caller sees the chat's
// screen and what the sysop types; the caller's words show in the sysop's terminal.
TEST_F(ConsoleSocketTest, TheLineChatFromTheAttachedConsole) {
  StartDoor();
  ReachMenu();
  Attach();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain();
  caller.Send("hello sysop\r");
  EXPECT_TRUE(pane->WaitFor("hello sysop", 5000)) << pane->Capture();
  pane->SendText("hi there");
  pane->SendKeys("Enter");
  EXPECT_TRUE(caller.WaitFor("hi there")) << caller.Plain();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT END")) << caller.Plain();
  caller.Send("q");
  EXPECT_EQ(WaitDoor(), 0) << Stderr();
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

// Watching changes nothing for the caller: attaching, detaching (with Ctrl-] or by
// closing the terminal) and attaching again send the caller nothing, and the door
// goes on answering the caller.
TEST_F(ConsoleSocketTest, DetachingAndAttachingAgainChangeNothingForTheCaller) {
  StartDoor();
  ReachMenu();
  const std::string before = caller.raw();
  Attach();
  Detach();
  Attach();
  EXPECT_TRUE(pane->WaitFor("Your choice:", 5000)) << pane->Capture();
  Detach();
  // Closing the sysop's terminal is a detach too: the seat is free again.
  Attach();
  pane.reset();
  Attach();
  Detach();
  caller.Send("t");
  ASSERT_TRUE(caller.WaitFor("minutes left.")) << caller.Plain();
  // Up to the caller's own key, the caller got exactly what it had before.
  EXPECT_EQ(caller.raw().substr(0, before.size()), before);
  EXPECT_EQ(caller.raw().find("You have", before.size()) != std::string::npos, true);
  EXPECT_TRUE(Contains(caller.raw().substr(before.size(), 4), "T")) << caller.raw().substr(before.size());
  caller.Send("q");
  EXPECT_EQ(WaitDoor(), 0) << Stderr();
}

// One sysop types at a time: a second attach is told so and ends with 1, while the
// first goes on; the listing names the node, the caller and the time left.
TEST_F(ConsoleSocketTest, ASecondAttachIsRefusedAndTheListingShowsTheNode) {
  StartDoor();
  ReachMenu();
  {
    testing_support::ProcessResult listed =
        testing_support::RunProcess({VELLOMAR_CONSOLE_BINARY, dir}, {}, dir, "", 10000);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_TRUE(Contains(listed.out, "Node  Caller")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "   1  Caller")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "60 min  " + socket_path)) << listed.out;
    testing_support::ProcessResult by_pattern =
        testing_support::RunProcess({VELLOMAR_CONSOLE_BINARY, dir + "/node%n.sock"}, {}, dir, "", 10000);
    EXPECT_EQ(by_pattern.out, listed.out);
  }
  Attach();
  testing_support::ProcessResult second =
      testing_support::RunProcess({VELLOMAR_CONSOLE_BINARY, socket_path}, {}, dir, "", 10000);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_TRUE(Contains(second.err, "Another sysop is attached to node 1.")) << second.err;
  testing_support::ProcessResult listed =
      testing_support::RunProcess({VELLOMAR_CONSOLE_BINARY, dir}, {}, dir, "", 10000);
  EXPECT_TRUE(Contains(listed.out, "(a sysop is attached)")) << listed.out;
  // The first sysop still types.
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitDoor(), 100) << Stderr();
}

// A listing made by a user the kernel refuses (the directory not readable to
// them, or the door's owner-only socket) says "permission denied" with exit code
// 1, never "No door is running": the door is there, and goes on.
TEST_F(ConsoleSocketTest, AListingTheKernelRefusesSaysPermissionDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to list as another user";
  StartDoor();
  ReachMenu();
  auto list_as_nobody = [&] {
    return testing_support::RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                        VELLOMAR_CONSOLE_BINARY, dir},
                                       {}, "/", "", 10000);
  };
  const struct {
    const char* what;
    mode_t dir_mode;
    std::string line;
  } cases[] = {
      {"the directory", 0700,
       "vellomar-console: " + dir + ": permission denied (list it as the BBS's user, who runs the doors)\n"},
      {"the socket", 0755,
       "vellomar-console: " + dir +
           ": permission denied for 1 door's socket (list them as the BBS's user, who runs the doors)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    testing_support::ProcessResult listed = list_as_nobody();
    EXPECT_EQ(listed.exit_code, 1) << listed.out << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, c.line);
  }
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  // The door's own user still lists it.
  testing_support::ProcessResult mine =
      testing_support::RunProcess({VELLOMAR_CONSOLE_BINARY, dir}, {}, dir, "", 10000);
  EXPECT_TRUE(Contains(mine.out, "   1  Caller")) << mine.out;
  caller.Send("q");
  EXPECT_EQ(WaitDoor(), 0) << Stderr();
}

// A peer that runs as another user is refused although it reached the socket
// (the socket's mode is widened by the test to let it); a peer that sends garbage
// or stops in the middle of a key loses its connection, and the caller notices
// nothing.
TEST_F(ConsoleSocketTest, StrangersAndGarbageAreTurnedAway) {
  StartDoor();
  ReachMenu();
  const std::string before = caller.raw();
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket_path.c_str(), 0666), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = ConnectTo(socket_path);
    if (fd < 0) _exit(3);
    std::string got = ReadToEnd(fd);
    (void)!write(ends[1], got.data(), got.size());
    _exit(0);
  }
  close(ends[1]);
  std::string got = ReadToEnd(ends[0], 10000);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not reach the socket";
  pc::SeatHeader header;
  ASSERT_GE(got.size(), pc::kSeatHeaderSize);
  ASSERT_TRUE(pc::DecodeSeatHeader(reinterpret_cast<const uint8_t*>(got.data()), &header));
  EXPECT_EQ(header.kind, pc::kSeatRefused);
  EXPECT_EQ(header.listing.handle, "") << "nothing about the call for a stranger";
  EXPECT_TRUE(Contains(got, "This door belongs to another user.")) << got;
  EXPECT_EQ(got.find(std::string(1, '\0') + "Caller"), std::string::npos);

  const struct {
    const char* what;
    std::string bytes;
  } peers[] = {{"garbage", "hello"}, {"half a key", "K\x3b"}, {"a key, then garbage", std::string("K\x00\x3bX", 4)}};
  for (const auto& p : peers) {
    SCOPED_TRACE(p.what);
    // The door lets the last peer go at its next idle; until then the seat is
    // taken and a new peer is told so: such a peer tries again.
    int fd = -1;
    std::string frames;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fd = ConnectTo(socket_path);
      ASSERT_GE(fd, 0);
      frames = ReadBytes(fd, pc::kSeatFrameSize);
      pc::SeatHeader first;
      if (frames.size() == pc::kSeatFrameSize &&
          pc::DecodeSeatHeader(reinterpret_cast<const uint8_t*>(frames.data()), &first) &&
          first.kind == pc::kSeatFrame)
        break;
      close(fd);
      fd = -1;
      usleep(50000);
    }
    ASSERT_GE(fd, 0) << "the seat never came free";
    ASSERT_EQ(send(fd, p.bytes.data(), p.bytes.size(), 0), static_cast<ssize_t>(p.bytes.size()));
    if (std::string(p.what) == "half a key") shutdown(fd, SHUT_WR);
    // The door closes the connection after the bad message.
    frames += ReadToEnd(fd, 5000);
    close(fd);
    EXPECT_GE(frames.size(), pc::kSeatFrameSize);
    EXPECT_EQ(frames.size() % pc::kSeatFrameSize, 0u);
  }
  // F1 in "a key, then garbage" (0x3B00) was a whole key and is typed: the chat.
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain() << Stderr();
  EXPECT_EQ(caller.raw().substr(0, before.size()), before);
  EXPECT_FALSE(Contains(caller.raw().substr(before.size()), "hello"));
  // The seat is free again.
  Attach();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT END")) << caller.Plain();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitDoor(), 100) << Stderr();
}

// However the door ends, its socket goes with it.
TEST_F(ConsoleSocketTest, TheSocketIsGoneAfterEveryKindOfEnd) {
  const struct {
    const char* what;
    std::function<void(ConsoleSocketTest*)> end;
    int code;
    const char* line;
  } ends[] = {
      // The sample door's own end is the caller's Q, not a report.
      {"the caller leaves", [](ConsoleSocketTest* t) { t->caller.Send("q"); }, 0,
       "ended: the caller went back to the BBS (exit code 0)"},
      {"lost carrier", [](ConsoleSocketTest* t) { t->caller.Close(); }, 0, "ended: Lost carrier (exit code 0)"},
      // The signal that took the line is named.
      {"SIGTERM", [](ConsoleSocketTest* t) { kill(t->pid, SIGTERM); }, 0,
       "ended: Lost carrier (SIGTERM) (exit code 0)"},
      {"SIGHUP", [](ConsoleSocketTest* t) { kill(t->pid, SIGHUP); }, 0, "ended: Lost carrier (SIGHUP) (exit code 0)"},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.what);
    caller.Close();
    caller = TcpCaller();
    StartDoor();
    ReachMenu();
    ASSERT_TRUE(WaitSocket());
    Attach();
    e.end(this);
    EXPECT_EQ(WaitDoor(), e.code) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(socket_path));
    EXPECT_TRUE(Contains(Stderr(), e.line)) << Stderr();
    EXPECT_TRUE(pane->WaitFor("has ended", 5000)) << pane->Capture();
    pane.reset();
  }
  // A fatal error at start-up: a short configuration file.
  {
    SCOPED_TRACE("fatal error");
    caller.Close();
    caller = TcpCaller();
    MakeSampleBbs(dir);
    std::filesystem::resize_file(dir + "/CONFIG.1", 9999);
    StartDoor({}, /*take_call=*/true, /*make_bbs=*/false);
    EXPECT_EQ(WaitDoor(), 100) << Stderr();
    EXPECT_TRUE(Contains(Stderr(), "Runtime error 100")) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(socket_path));
  }
  // A fatal signal, with nothing to end through the shutdown.
  {
    SCOPED_TRACE("SIGQUIT");
    caller.Close();
    caller = TcpCaller();
    StartDoor();
    ReachMenu();
    ASSERT_TRUE(WaitSocket());
    kill(pid, SIGQUIT);
    EXPECT_EQ(WaitDoor(), -1);
    EXPECT_FALSE(std::filesystem::exists(socket_path));
  }
}

// The door will not serve its seat where others could reach it: a directory
// writable by others, or one of another user, stops it at start with exit code 1.
TEST_F(ConsoleSocketTest, AnUnsafeDirectoryStopsTheDoor) {
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    const char* line;
  } cases[] = {
      {"writable by others", 0777, 0, "may be written by other users"},
      {"writable by the group", 0770, 0, "may be written by other users"},
      {"another user's", 0700, 65534, "does not belong to this user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeSampleBbs(dir);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    ASSERT_EQ(chown(dir.c_str(), c.owner == 0 ? getuid() : c.owner, static_cast<gid_t>(-1)), 0);
    StartDoor({}, /*take_call=*/false, /*make_bbs=*/false);
    EXPECT_EQ(WaitDoor(), 1);
    EXPECT_TRUE(Contains(Stderr(), c.line)) << Stderr();
    EXPECT_TRUE(Contains(Stderr(), "ended: a setting is wrong: DOOR_CONSOLE (exit code 1)")) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(socket_path));
    ASSERT_EQ(chown(dir.c_str(), getuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  }
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
