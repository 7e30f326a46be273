#include "platform/terminal/terminal_guard.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace pc {
namespace internal {
volatile int g_line_hung_up = 0;
}
namespace {

struct Saved {
  int fd;
  termios modes;
  char sequence[64];
  size_t sequence_len;
  bool drop_input;
};

constexpr int kMaxSaved = 16;
Saved g_saved[kMaxSaved];
volatile sig_atomic_t g_count = 0;
bool g_installed = false;

void RestoreAll() {
  for (int i = g_count - 1; i >= 0; --i) {
    Saved& s = g_saved[i];
    if (s.sequence_len) {
      ssize_t ignored = write(s.fd, s.sequence, s.sequence_len);
      (void)ignored;
    }
    if (s.drop_input) tcflush(s.fd, TCIFLUSH);
    tcsetattr(s.fd, TCSANOW, &s.modes);
  }
  g_count = 0;
}

volatile sig_atomic_t g_lines_open = 0;

void OnFatalSignal(int sig) {
  RestoreAll();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The first SIGHUP, SIGTERM or SIGINT with a line open: the line is gone. The
// door sees no carrier at its next look and ends through its shutdown.
void OnHangUpSignal(int sig) {
  if (g_lines_open > 0 && !internal::g_line_hung_up) {
    internal::g_line_hung_up = 1;
    return;
  }
  OnFatalSignal(sig);
}

}  // namespace

void InstallTerminalGuard() {
  if (g_installed) return;
  g_installed = true;
  signal(SIGPIPE, SIG_IGN);
  const int sigs[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
  for (int s : sigs) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    const bool hang_up = s == SIGTERM || s == SIGINT || s == SIGHUP;
    sa.sa_handler = hang_up ? OnHangUpSignal : OnFatalSignal;
    // No restart: a wait in poll() returns, so the door looks at its line at once.
    sigemptyset(&sa.sa_mask);
    if (hang_up) {
      // One handler at a time: a second hang-up signal waits for the first.
      sigaddset(&sa.sa_mask, SIGTERM);
      sigaddset(&sa.sa_mask, SIGINT);
      sigaddset(&sa.sa_mask, SIGHUP);
    }
    sigaction(s, &sa, nullptr);
  }
}

void SaveTerminalModes(int fd, const char* restore_sequence, bool drop_input) {
  if (g_count >= kMaxSaved) return;
  Saved& s = g_saved[g_count];
  if (tcgetattr(fd, &s.modes) != 0) return;
  s.fd = fd;
  s.sequence_len = 0;
  s.drop_input = drop_input;
  if (restore_sequence) {
    size_t n = strlen(restore_sequence);
    if (n > sizeof s.sequence) n = sizeof s.sequence;
    memcpy(s.sequence, restore_sequence, n);
    s.sequence_len = n;
  }
  g_count = g_count + 1;
}

void ForgetTerminalModes(int fd) {
  int kept = 0;
  for (int i = 0; i < g_count; ++i) {
    if (g_saved[i].fd != fd) g_saved[kept++] = g_saved[i];
  }
  g_count = kept;
}

void RestoreTerminals() { RestoreAll(); }

void LineOpened() { g_lines_open = g_lines_open + 1; }
void LineClosed() {
  if (g_lines_open > 0) g_lines_open = g_lines_open - 1;
}

}  // namespace pc
