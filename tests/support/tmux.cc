#include "tests/support/tmux.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace vellomar {

namespace testing_support {
namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string RunShell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace

TmuxPane::TmuxPane(int columns, int rows) : columns_(columns), rows_(rows) {
  static int counter = 0;
  socket_ = "vellomar-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

TmuxPane::~TmuxPane() { Tmux("kill-server"); }

std::string TmuxPane::Tmux(const std::string& args) {
  return RunShell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

bool TmuxPane::Start(const std::string& shell_command) {
  Tmux("new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) +
       " -e TERM=xterm-256color -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 /bin/sleep 3600");
  Tmux("set-option -g remain-on-exit on");
  Tmux("set-option -g status off");
  // The terminal stays open a moment after the command: output written just
  // before the last writer closes a pseudo-terminal can be lost to its reader (the
  // pane then ends without the last rows), more often on a loaded machine. The
  // command's exit status stays the pane's.
  Tmux("respawn-pane -k " +
       Quote("exec /bin/sh -c " + Quote("{ " + shell_command + "\n}; s=$?; sleep 0.1; exit $s")));
  return true;
}

bool TmuxPane::WaitExit(int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (Tmux("display -p '#{pane_dead}'").rfind("1", 0) == 0) return true;
    usleep(20000);
  }
  return false;
}

int TmuxPane::ExitStatus() {
  // tmux may see the pane's terminal close a moment before it collects the exit
  // status: ask again for a little while.
  for (int waited = 0; waited < 2000; waited += 20) {
    std::string s = Tmux("display -p '#{pane_dead_status}'");
    if (!s.empty() && s[0] >= '0' && s[0] <= '9') return std::stoi(s);
    usleep(20000);
  }
  return -1;
}

std::string TmuxPane::Capture(bool escapes) {
  return Tmux(std::string("capture-pane -p -N -S -") + (escapes ? " -e" : ""));
}

bool TmuxPane::WaitFor(const std::string& text, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (Capture().find(text) != std::string::npos) return true;
    usleep(20000);
  }
  return false;
}

bool TmuxPane::WaitStill(int still_ms, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string last = Capture();
  Clock::time_point since = Clock::now();
  while (Clock::now() < deadline) {
    usleep(20000);
    std::string now = Capture();
    if (now != last) {
      last = std::move(now);
      since = Clock::now();
    } else if (Clock::now() - since >= std::chrono::milliseconds(still_ms)) {
      return true;
    }
  }
  return false;
}

bool TmuxPane::WaitTypedAhead(size_t bytes, int timeout_ms) {
  std::string tty = Tmux("display -p '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  // A second opening of the terminal reads nothing; it only asks how much waits.
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool queued = false;
  for (int waited = 0; waited < timeout_ms && !queued; waited += 20) {
    int waiting = 0;
    queued = ioctl(fd, FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) >= bytes;
    if (!queued) usleep(20000);
  }
  close(fd);
  return queued;
}

void TmuxPane::SendKeys(const std::string& keys) { Tmux("send-keys " + keys); }

void TmuxPane::SendText(const std::string& text) { Tmux("send-keys -l " + Quote(text)); }

bool TmuxPane::BellRang() { return Tmux("display-message -p '#{window_bell_flag}'").find('1') != std::string::npos; }

}  // namespace testing_support

}  // namespace vellomar
