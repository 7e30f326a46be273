// An end by a signal from outside (SIGQUIT, a second SIGTERM, a SIGTERM with no
// line open) runs the program's last act (the door: the node file's idle record)
// outside the signal handler, at the machine's next wait, then restores the
// terminal and lets the signal end the program as before. A program that comes to
// no wait ends without the act, the terminal restored all the same; a crash never
// runs it. Each case in a child process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/cpu/machine.h"
#include "platform/dos/clock.h"
#include "platform/dos/process.h"
#include "platform/host/terminal_guard.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

std::string g_act_file;

// The act: a file written with ordinary calls, which a handler must not make.
void LastAct() { testing_support::WriteFile(g_act_file, "idle record"); }

enum class Then { kWait, kBusy, kCrash };

struct Case {
  const char* name;
  int sig;
  int times;
  bool line_open;
  Then then;
  bool act_runs;
};

TEST(EndBySignalTest, TheLastActRunsOutsideTheHandlerWhenTheProgramWaits) {
  char pattern[] = "/tmp/vellomar-end-XXXXXX";
  const std::string dir = mkdtemp(pattern) ? pattern : "";
  ASSERT_FALSE(dir.empty());
  g_act_file = dir + "/act";
  const Case cases[] = {
      {"SIGQUIT at a wait", SIGQUIT, 1, true, Then::kWait, true},
      {"a second SIGTERM at a wait", SIGTERM, 2, true, Then::kWait, true},
      {"SIGTERM with no line open", SIGTERM, 1, false, Then::kWait, true},
      {"SIGQUIT while the program never waits", SIGQUIT, 1, true, Then::kBusy, false},
      {"a crash", SIGSEGV, 1, true, Then::kCrash, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(g_act_file);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      pc::InstallTerminalGuard();
      pc::SetEndBySignal(LastAct);
      pc::SaveTerminalModes(slave);
      termios raw{};
      tcgetattr(slave, &raw);
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) _exit(10);
      if (c.line_open) pc::LineOpened(ends[0]);
      pc::Machine machine(std::make_unique<pc::VirtualClock>(), std::make_unique<testing_support::RecordingConsole>());
      pc::InstallMachine(&machine);
      if (c.then == Then::kCrash) {
        raise(c.sig);
        _exit(11);
      }
      for (int i = 0; i < c.times; ++i) raise(c.sig);
      if (std::filesystem::exists(g_act_file)) _exit(12);  // the handler made the act
      if (c.then == Then::kBusy) {
        for (;;) {
        }
      }
      pc::Idle();
      _exit(13);  // the wait went on: the signal did not end the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(std::filesystem::exists(g_act_file), c.act_runs);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << "the terminal is left raw";
    if (c.then == Then::kBusy) {
      EXPECT_GE(took, std::chrono::milliseconds(1500));
      EXPECT_LT(took, std::chrono::seconds(10));
    }
    close(slave);
    close(master);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

}  // namespace vellomar
