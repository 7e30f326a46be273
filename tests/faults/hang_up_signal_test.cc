// The terminal guard's hang-up signals, each in a child process of its own (the
// line once taken away stays away for the rest of the process): with a line open
// the first SIGHUP, SIGTERM or SIGINT takes the line away and wakes a door about
// to wait on it; a second one, or one without a line, ends the process.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/dos/process.h"
#include "platform/host/terminal_guard.h"

namespace vellomar {

namespace {

// Runs `body` in a child with the guard installed; its exit code, or 128 + the
// signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    pc::InstallTerminalGuard();
    pc::SetEndBySignal(nullptr);  // an earlier test's door may have set one
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether `fd` is ready to read at once: a door waiting on it wakes.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

enum class LineOn { kNone, kSocket, kPipe };

TEST(HangUpSignalTest, WhatEachSignalDoes) {
  const struct {
    int sig;
    LineOn line;
    int signals;    // how many are sent
    int expected;   // the child's end: 0 went on with the line gone
  } cases[] = {
      {SIGTERM, LineOn::kSocket, 1, 0}, {SIGHUP, LineOn::kSocket, 1, 0}, {SIGINT, LineOn::kSocket, 1, 0},
      {SIGTERM, LineOn::kPipe, 1, 0},   {SIGHUP, LineOn::kPipe, 1, 0},   {SIGTERM, LineOn::kNone, 1, 128 + SIGTERM},
      {SIGINT, LineOn::kNone, 1, 128 + SIGINT}, {SIGTERM, LineOn::kSocket, 2, 128 + SIGTERM},
      {SIGHUP, LineOn::kPipe, 2, 128 + SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " x" + std::to_string(c.signals) +
                 (c.line == LineOn::kSocket ? " on a socket" : c.line == LineOn::kPipe ? " on a pipe" : " no line"));
    const int end = InChild([&] {
      int ends[2] = {-1, -1};
      if (c.line == LineOn::kSocket && socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 10;
      if (c.line == LineOn::kPipe && pipe(ends) != 0) return 10;
      if (c.line != LineOn::kNone) pc::LineOpened(ends[0]);
      if (Readable(ends[0])) return 11;  // nothing to read yet: a door would wait
      for (int i = 0; i < c.signals; ++i) raise(c.sig);
      if (!pc::LineHangUpSignalled()) return 12;
      if (!Readable(ends[0])) return 13;  // the wait would not wake
      char b;
      if (read(ends[0], &b, 1) != 0) return 14;  // the line reads as ended
      pc::LineClosed(ends[0]);
      return 0;
    });
    EXPECT_EQ(end, c.expected);
  }
}

// SIGPIPE sent to the door is ignored: the write that fails tells the line.
TEST(HangUpSignalTest, SigpipeIsIgnored) {
  EXPECT_EQ(InChild([] {
              raise(SIGPIPE);
              return pc::LineHangUpSignalled() ? 1 : 0;
            }),
            0);
}

}  // namespace

}  // namespace vellomar
