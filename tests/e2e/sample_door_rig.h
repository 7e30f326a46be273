// The sample door run as a sysop runs it: the binary in a real terminal (tmux) as
// the sysop's screen and keyboard, a caller on a TCP connection that the door
// opens to the test, and a small BBS in a temporary directory with a string
// table, text screens and sysop macros.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/caller_screen.h"
#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/tmux.h"

namespace vellomar {

namespace e2e {

// The caller's side of the door's TCP line.
class TcpCaller {
 public:
  ~TcpCaller() { Close(); }
  // Takes the door's connection (at most timeout_ms).
  bool Accept(const LoopbackListener& listener, int timeout_ms) {
    pollfd p{listener.fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    fd_ = accept(listener.fd, nullptr, nullptr);
    return fd_ >= 0;
  }
  // Connects to a door that listens on the loopback `port`, trying again until it
  // listens (at most timeout_ms).
  bool Connect(int port, int timeout_ms) {
    const auto deadline = Now() + timeout_ms;
    while (Now() < deadline) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      close(fd_);
      fd_ = -1;
      usleep(20000);
    }
    return false;
  }
  void Send(const std::string& bytes) {
    if (fd_ >= 0) (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Reads until the received text (colour sequences removed) holds `text` after
  // everything an earlier WaitFor found; true when it came within timeout_ms.
  bool WaitFor(const std::string& text, int timeout_ms = 10000) {
    const auto deadline = Now() + timeout_ms;
    for (;;) {
      const size_t at = Plain().find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!ReadSome(static_cast<int>(deadline - Now())) && (closed_ || Now() >= deadline)) return false;
    }
  }
  // Reads until the caller's terminal, fed with everything received, satisfies
  // `holds`; true when it did within timeout_ms.
  bool WaitScreen(const std::function<bool(const testing_support::CallerScreen&)>& holds,
                  int timeout_ms = 10000) {
    const auto deadline = Now() + timeout_ms;
    for (;;) {
      if (holds(*Screen())) return true;
      if (!ReadSome(static_cast<int>(deadline - Now())) && (closed_ || Now() >= deadline)) return false;
    }
  }
  // The caller's terminal (80 by 25) after everything received so far.
  std::unique_ptr<testing_support::CallerScreen> Screen() const {
    auto screen = std::make_unique<testing_support::CallerScreen>(25, 80);
    screen->Feed(raw_);
    return screen;
  }
  // Reads until the door closes the connection; true when it did within timeout_ms.
  bool WaitClosed(int timeout_ms = 10000) {
    const auto deadline = Now() + timeout_ms;
    while (!closed_ && Now() < deadline) ReadSome(static_cast<int>(deadline - Now()));
    return closed_;
  }
  // Everything received, as sent.
  const std::string& raw() const { return raw_; }
  // Everything received without ANSI sequences.
  std::string Plain() const {
    std::string out;
    for (size_t i = 0; i < raw_.size(); ++i) {
      if (raw_[i] == '\x1b' && i + 1 < raw_.size() && raw_[i + 1] == '[') {
        size_t j = i + 2;
        while (j < raw_.size() && !(raw_[j] >= '@' && raw_[j] <= '~')) ++j;
        i = j;
        continue;
      }
      out += raw_[i];
    }
    return out;
  }
  bool closed() const { return closed_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool ReadSome(int timeout_ms) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    raw_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool closed_ = false;
  std::string raw_;
  size_t seen_ = 0;
};

// The texts of the test BBS's string table and screens, short and easy to find.
inline const char* const kPausePrompt = "PAUSE-71";
inline const char* const kMorePrompt = "MORE-72";
inline const char* const kViewerBefore = "VIEWER-73";
inline const char* const kViewerAfter = "VIEWER-74";
inline const char* const kTimeWarning = "WARNING-200";
inline const char* const kMacro1 = "Macro one from the sysop";
inline const char* const kMacro11 = "Macro eleven";

struct SampleBbsOptions {
  int32_t time_left = 3600;  // seconds
  int page_length = 24;
  std::string password = "SECRET";
  bool status_line = true;
  int driver = 2;  // 1 FOSSIL, 2 UART
  int speed = 38400;  // the node's ConnectSpeed
  std::string graphics = "ANS";  // the caller's graphics mode
  std::string welcome_file = "DOORALL.PCB";  // the welcome screen's file name
};

// The host's local time `minutes` from now: HH:MM:SS, or HH:MM with `short_text`.
inline std::string TimeFromNow(int minutes, bool short_text) {
  std::time_t t = std::time(nullptr) + minutes * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, short_text ? "%H:%M" : "%H:%M:%S", &tm);
  return buf;
}

inline std::string NowText() { return TimeFromNow(0, false); }

// Node 1 on COM1 at o.speed bps through the UART driver (or the FOSSIL driver);
// every directory of the BBS is `dir`.
inline void MakeSampleBbs(const std::string& dir, const SampleBbsOptions& o = {}) {
  using testing_support::WriteBbsFile;
  const std::string config = R"({"BoardName": "Sample Board", "SysopName": "The Sysop", "DataDir": ")" + dir +
                             R"(", "LogDir": ")" + dir + R"(", "SystemDir": ")" + dir + R"(", "LanguageDirs": [")" +
                             dir + R"("], "CommDriver": )" + std::to_string(o.driver) + R"(, "ComPort": 1, "ConnectSpeed": )" + std::to_string(o.speed) + R"(,
      "Parity": "N", "DataBits": 8, "StopBits": 1, "HangupText": "ATH0",
      "StatusForeground": 15, "StatusBackground": 1, "StatusHighlight": 14,
      "SysopMacros": [")" + std::string(kMacro1) +
                             R"(", "", "", "", "", "", "", "", "", "", ")" + kMacro11 + R"("],
      "ScreenLines": [true, false, false, false, false, false]})";
  WriteBbsFile("config", config, dir + "/CONFIG.1");
  const std::string drop = R"({"Handle": "Caller", "Location": "Home Town", "Password": ")" + o.password +
                           R"(", "PageLength": )" + std::to_string(o.page_length) + R"(, "TimeLeft": )" +
                           std::to_string(o.time_left) + R"(, "Security": 50, "ConfAccess": "A1", "Language": 1,
      "DoorStartTime": ")" + NowText() + R"(", "Graphics": ")" + o.graphics + R"(", "DropNode": 1, "StatusLineOn": )" +
                           (o.status_line ? "true" : "false") + "}";
  WriteBbsFile("drop", drop, dir + "/KOLDOOR.1");
  WriteBbsFile("strings",
               std::string(R"({"71": ")") + kPausePrompt + R"(", "72": ")" + kMorePrompt + R"(", "73": ")" +
                   kViewerBefore + R"(", "74": ")" + kViewerAfter + R"(", "200": ")" + kTimeWarning +
                   R"(", "10": "@X0B", "11": "@X0E"})",
               dir + "/STRS1.1");
  testing_support::WriteFile(dir + "/" + o.welcome_file, "@X0FWELCOME SCREEN for @USERNAME@\r\n");
  testing_support::WriteFile(dir + "/NEWS.PCB", "@X0ENEWS LINE ONE\r\nNEWS LINE TWO\r\n");
  testing_support::WriteFile(dir + "/NOTIME.PCB", "NO TIME LEFT SCREEN\r\n");
  // The chats' screens and the line chat's typing shortcuts.
  testing_support::WriteFile(dir + "/CHATSTAR.PCB", "CHAT START F1\r\n");
  testing_support::WriteFile(dir + "/CHATSTA1.PCB", "CHAT START F2\r\n");
  testing_support::WriteFile(dir + "/CHATEND.PCB", "CHAT END\r\n");
  std::string split = "@CLS@SPLIT TOP\r\n";
  for (int row = 2; row <= 10; ++row) split += "\r\n";
  split += std::string(10, '\xCD') + " SYSOP WINDOW\r\n";
  for (int row = 12; row <= 21; ++row) split += "\r\n";
  split += std::string(10, '\xCD') + " CALLER WINDOW\r\n";
  testing_support::WriteFile(dir + "/SPLIT.PCB", split);
  testing_support::WriteFile(dir + "/WORDWRAP.CFG", "teh the\r\nbrb be_right_back\r\n");
}

// A sample door on the test BBS: the terminal, the caller and the way to the menu.
// The caller answers the sample door's first questions (a name, no long text,
// the pause) and sees its menu.
inline void CallerReachesMenu(TcpCaller& caller) {
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send("Tester\r");
  ASSERT_TRUE(caller.WaitFor("Read the door's long text")) << caller.Plain();
  caller.Send("n");
  ASSERT_TRUE(caller.WaitFor(kPausePrompt)) << caller.Plain();
  caller.Send(" ");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
}

class SampleDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    caller.Close();
    pane.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Makes the BBS, starts the door in a terminal of `rows` rows and takes its call.
  void Start(const SampleBbsOptions& o = {}, int rows = 25, const std::string& extra_env = "") {
    MakeSampleBbs(dir, o);
    pane = std::make_unique<testing_support::TmuxPane>(80, rows);
    // The shell notes the door's exit code in a file as a BBS would take it: the
    // terminal's own record of it can come late.
    const std::string command = "cd '" + dir + "' && KOLTAN='" + dir + "' DOOR_COM1=tcp:127.0.0.1:" +
                                std::to_string(listener.port) + " DOOR_CONSOLE=tty " + extra_env + " '" +
                                SAMPLEDOOR_BINARY + "' 1; echo $? > '" + dir + "/exit-code'";
    ASSERT_TRUE(pane->Start(command));
    ASSERT_TRUE(caller.Accept(listener, 10000)) << pane->Capture();
  }

  // Starts the door on the BBS already made in `dir`, as Start does, noting its
  // process id (door.pid) and the terminal's settings before and after it
  // (stty-before, stty-after), for the tests of what the door leaves behind.
  void StartNotedDoor() {
    pane = std::make_unique<testing_support::TmuxPane>(80, 25);
    const std::string command = "cd '" + dir + "' && stty -a > stty-before; KOLTAN='" + dir +
                                "' DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port) +
                                " DOOR_CONSOLE=tty sh -c 'echo $$ > door.pid; exec \"$0\" \"$@\"' '" +
                                SAMPLEDOOR_BINARY + "' 1; echo $? > exit-code; stty -a > stty-after";
    ASSERT_TRUE(pane->Start(command));
    ASSERT_TRUE(caller.Accept(listener, 10000)) << pane->Capture();
  }
  pid_t DoorPid() {
    for (int i = 0; i < 500; ++i) {
      const std::string text = testing_support::ReadFile(dir + "/door.pid");
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      usleep(10000);
    }
    return -1;
  }
  // The terminal's settings after the door, once the shell has written them.
  std::string AfterWhenWritten() {
    for (int i = 0; i < 500; ++i) {
      const std::string text = testing_support::ReadFile(dir + "/stty-after");
      if (!text.empty()) return text;
      usleep(10000);
    }
    return "";
  }

  // The caller answers the door's first questions; the door then waits at its
  // menu, on the sysop's screen too.
  void ReachMenu() {
    ASSERT_NO_FATAL_FAILURE(CallerReachesMenu(caller));
    ASSERT_TRUE(pane->WaitFor("Your choice:", 5000)) << pane->Capture();
  }

  // The visible rows of the terminal (without its history), 1-based.
  std::vector<std::string> ScreenRows(int rows) {
    std::vector<std::string> all;
    std::stringstream ss(pane->Capture());
    std::string r;
    while (std::getline(ss, r)) all.push_back(r);
    while (static_cast<int>(all.size()) < rows) all.push_back("");
    return std::vector<std::string>(all.end() - rows, all.end());
  }

  // Ends the door and waits for it; its exit status.
  int WaitExit() {
    for (int waited = 0; waited < 15000; waited += 20) {
      const std::string code = testing_support::ReadFile(dir + "/exit-code");
      if (!code.empty() && code.back() == '\n') return std::stoi(code);
      usleep(20000);
    }
    return -2;
  }

  // The sysop hangs up from the menu (Alt-H): the door ends with 0, the caller
  // got the modem's hang-up text and two CRs before the line went, and the
  // sysop's screen says why the call ended.
  void ExpectSysopHangUp() {
    pane->SendKeys("M-h");
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_TRUE(caller.WaitClosed());
    EXPECT_NE(caller.raw().find("ATH0\r\r"), std::string::npos) << caller.raw();
    EXPECT_NE(pane->Capture().find("\u25a0 Sysop hangup."), std::string::npos) << pane->Capture();
  }

  std::string NodeFileJson() {
    testing_support::ProcessResult r =
        testing_support::RunProcess({testing_support::BbsfileBinary(), "read", "node", dir + "/NODE.1"}, {}, dir);
    return r.exit_code == 0 ? r.out : "";
  }

  std::string dir;
  LoopbackListener listener;
  TcpCaller caller;
  std::unique_ptr<testing_support::TmuxPane> pane;
};

}  // namespace e2e

}  // namespace vellomar
