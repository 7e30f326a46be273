// A fatal signal (a crash: SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL) still puts the
// sysop's terminal back and removes the console socket before the signal ends
// the program, each case in a child process of its own. The overflowed stack is the
// case that matters most: nothing is left of it for the handler, which runs on a
// stack of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/terminal_guard.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

volatile int g_depth_limit = 1 << 30;

std::string TempDir() {
  char pattern[] = "/tmp/vellomar-fatal-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

// Calls itself until the stack is gone; the limit is never reached.
[[gnu::noinline]] int Deeper(int n) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  if (n >= g_depth_limit) return frame[0];
  return Deeper(n + 1) + frame[0];
}

struct Crash {
  const char* name;
  int sig;
  std::function<void()> act;
};

TEST(FatalSignalTest, ACrashRestoresTheTerminalAndRemovesTheSocket) {
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  const Crash crashes[] = {
      {"stack overflow", SIGSEGV, [] { (void)Deeper(0); }},
      {"SIGSEGV sent", SIGSEGV, [] { raise(SIGSEGV); }},
      {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }},
      {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }},
      {"abort", SIGABRT, [] { abort(); }},
      {"illegal instruction", SIGILL, [] { __builtin_trap(); }},
  };
  for (const Crash& c : crashes) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios cooked{};
    ASSERT_EQ(tcgetattr(slave, &cooked), 0);
    ASSERT_NE(cooked.c_lflag & ICANON, 0u);
    const std::string socket_path = dir + "/console.sock";
    testing_support::WriteFile(socket_path, "");
    const pid_t pid = fork();
    if (pid == 0) {
      pc::InstallTerminalGuard();
      pc::SaveTerminalModes(slave);
      pc::RemoveFileOnExit(socket_path.c_str());
      termios raw = cooked;
      cfmakeraw(&raw);
      if (tcsetattr(slave, TCSANOW, &raw) != 0) _exit(10);
      const rlimit small{1 << 20, 1 << 20};
      setrlimit(RLIMIT_STACK, &small);
      c.act();
      _exit(11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << "the terminal is left raw";
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "the terminal is left without echo";
    struct stat st;
    EXPECT_NE(stat(socket_path.c_str(), &st), 0) << "the console socket stays behind";
    close(slave);
    close(master);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

}  // namespace vellomar
