#include "platform/terminal/terminal_guard.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace pc {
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

void OnFatalSignal(int sig) {
  RestoreAll();
  signal(sig, SIG_DFL);
  raise(sig);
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
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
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

}  // namespace pc
