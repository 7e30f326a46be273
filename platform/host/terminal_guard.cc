#include "platform/host/terminal_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace pc {
namespace internal {
volatile int g_line_hung_up = 0;
volatile int g_end_pending = 0;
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

// The handlers' own stack: a crash by stack overflow leaves none on the program's
// stack, and without this the terminal would stay raw.
constexpr size_t kSignalStackSize = 64 * 1024;
alignas(16) char g_signal_stack[kSignalStackSize];

char g_remove_path[256];
volatile sig_atomic_t g_remove_set = 0;

void RestoreAll() {
  if (g_remove_set) {
    unlink(g_remove_path);
    g_remove_set = 0;
  }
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

// The open lines' read descriptors, and what a hang-up signal does to each.
enum class LineKind { kOther, kSocket, kPipe };
struct Line {
  int fd;
  LineKind kind;
  bool modem_lines;
};
constexpr int kMaxLines = 8;
Line g_lines[kMaxLines];
volatile sig_atomic_t g_lines_open = 0;
// A pipe whose writer is gone: always readable, at its end.
int g_ended_pipe = -1;
// The signals' wake-up: the handlers write a byte, the machine's wait reads.
int g_wake[2] = {-1, -1};

void WakeTheWait() {
  if (g_wake[1] < 0) return;
  const char b = 1;
  ssize_t ignored = write(g_wake[1], &b, 1);
  (void)ignored;
}

// Wakes the door at its next wait, or in the wait it is in: the lines read as
// ended. Only async-signal-safe calls.
void EndLines() {
  for (int i = 0; i < g_lines_open && i < kMaxLines; ++i) {
    const Line& l = g_lines[i];
    if (l.kind == LineKind::kSocket) shutdown(l.fd, SHUT_RD);
    if (l.kind == LineKind::kPipe && g_ended_pipe >= 0) dup2(g_ended_pipe, l.fd);
  }
}

void OnFatalSignal(int sig) {
  RestoreAll();
  signal(sig, SIG_DFL);
  raise(sig);
}

// An end by a signal from outside (SIGQUIT, a second hang-up signal, one with no
// line open) that waits for the program's own last act (SetEndBySignal): the act
// runs at the program's next wait, outside the handler, and the signal then ends
// the program as before. A program that does not come to a wait in time ends
// from here without it.
void (*g_last_act)() = nullptr;
volatile sig_atomic_t g_end_signal = 0;
constexpr unsigned kLastActSeconds = 2;

void OnLastActTooLate(int) { OnFatalSignal(g_end_signal); }

void OnEndSignal(int sig) {
  if (g_last_act == nullptr || g_end_signal != 0) {
    OnFatalSignal(sig);
    return;
  }
  const int saved_errno = errno;
  g_end_signal = sig;
  internal::g_end_pending = 1;
  EndLines();  // a wait in poll() or on a line wakes at once
  WakeTheWait();
  alarm(kLastActSeconds);
  errno = saved_errno;
}

// The first SIGHUP, SIGTERM or SIGINT with a line open: the line is gone. The
// door sees no carrier at its next look and ends through its shutdown.
void OnHangUpSignal(int sig) {
  if (g_lines_open > 0 && !internal::g_line_hung_up) {
    internal::g_line_hung_up = sig;  // which one, for the line that tells how the run ended
    const int saved_errno = errno;
    EndLines();
    WakeTheWait();
    errno = saved_errno;
    return;
  }
  OnEndSignal(sig);
}

// Holds the hang-up signals back while the list of lines changes under the
// handler's eyes.
class HangUpSignalsHeld {
 public:
  HangUpSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HangUpSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

}  // namespace

void InstallTerminalGuard() {
  if (g_installed) return;
  g_installed = true;
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    close(ends[1]);
    g_ended_pipe = ends[0];
  }
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  stack_t alternate;
  memset(&alternate, 0, sizeof alternate);
  alternate.ss_sp = g_signal_stack;
  alternate.ss_size = sizeof g_signal_stack;
  sigaltstack(&alternate, nullptr);
  const int sigs[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
  for (int s : sigs) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    const bool hang_up = s == SIGTERM || s == SIGINT || s == SIGHUP;
    sa.sa_handler = hang_up ? OnHangUpSignal : s == SIGQUIT ? OnEndSignal : OnFatalSignal;
    sa.sa_flags = SA_ONSTACK;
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
  struct sigaction late;
  memset(&late, 0, sizeof late);
  late.sa_handler = OnLastActTooLate;
  late.sa_flags = SA_ONSTACK;
  sigemptyset(&late.sa_mask);
  sigaction(SIGALRM, &late, nullptr);
}

void SetEndBySignal(void (*last_act)()) { g_last_act = last_act; }

namespace {
void (*g_end_line)(int) = nullptr;
}

void SetEndLineBySignal(void (*end_line)(int sig)) { g_end_line = end_line; }

int SignalWakeFd() { return g_wake[0]; }

void DrainSignalWake() {
  if (g_wake[0] < 0) return;
  char sink[64];
  while (read(g_wake[0], sink, sizeof sink) > 0) {
  }
}

void EndBySignalNow() {
  internal::g_end_pending = 0;  // the act's own waits go on as waits
  const int sig = g_end_signal;
  if (g_last_act) g_last_act();
  if (g_end_line) g_end_line(sig);
  alarm(0);
  RestoreAll();
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the signal ends the program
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

void RemoveFileOnExit(const char* path) {
  g_remove_set = 0;
  size_t n = strlen(path);
  if (n >= sizeof g_remove_path) return;
  memcpy(g_remove_path, path, n + 1);
  g_remove_set = 1;
}

void ForgetFileOnExit() { g_remove_set = 0; }

void LineOpened(int read_fd, bool modem_lines) {
  HangUpSignalsHeld held;
  if (g_lines_open >= kMaxLines) return;
  struct stat st;
  LineKind kind = LineKind::kOther;
  if (fstat(read_fd, &st) == 0) kind = S_ISSOCK(st.st_mode) ? LineKind::kSocket
                                       : S_ISFIFO(st.st_mode) ? LineKind::kPipe
                                                              : LineKind::kOther;
  g_lines[g_lines_open] = {read_fd, kind, modem_lines};
  g_lines_open = g_lines_open + 1;
}

namespace {
bool g_stderr_on_line = false;

bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  // Two openings of one terminal device.
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev && isatty(a) && isatty(b);
}
}  // namespace

void NoteLineFiles(int in_fd, int out_fd) {
  if (SameFile(2, in_fd) || SameFile(2, out_fd)) g_stderr_on_line = true;
}

bool StderrIsALine() { return g_stderr_on_line; }

bool PausesAreForNobody() {
  if (!internal::g_line_hung_up) return false;
  for (int i = 0; i < g_lines_open; ++i)
    if (g_lines[i].modem_lines) return false;
  return true;
}

void LineClosed(int read_fd) {
  HangUpSignalsHeld held;
  for (int i = 0; i < g_lines_open; ++i) {
    if (g_lines[i].fd != read_fd) continue;
    g_lines[i] = g_lines[g_lines_open - 1];
    g_lines_open = g_lines_open - 1;
    return;
  }
}

}  // namespace pc
