// Many door processes at once, for the tests that end the caller at every point:
// a door started with its own environment and its sysop's notices in a file, and
// a pool that runs a list of such calls on a few threads.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vellomar {

namespace e2e {

// The child's last step after fork, for a door started by a test: default signal
// handling and nothing blocked (whatever the test had), no descriptor of the test's
// beyond 0 to 2, then the program (127 when it cannot run). Only async-signal-safe
// calls: other threads of the test run on.
[[noreturn]] inline void ExecClean(std::vector<char*>& args, std::vector<char*>& envp) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (close_range(3, ~0u, 0) != 0)
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

// A door process. Nothing but the descriptors named here reaches it: the
// caller's sockets of other calls running at the same time stay out of it, so
// that a caller's close is the end of that connection.
class DoorRun {
 public:
  // Starts `argv` in `cwd` with `env` (plus PATH); standard input and output
  // from and to /dev/null or the descriptors given, standard error (the sysop's
  // notices) to `err_path`.
  bool Start(const std::vector<std::string>& argv, std::vector<std::string> env, const std::string& cwd,
             const std::string& err_path, int in_fd = -1, int out_fd = -1) {
    env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec: other threads run.
      const int in = in_fd >= 0 ? in_fd : open("/dev/null", O_RDONLY);
      const int out = out_fd >= 0 ? out_fd : open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      ExecClean(args, envp);
    }
    return true;
  }
  ~DoorRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  void Signal(int sig) const { kill(pid_, sig); }
  // Waits at most timeout_ms for the end; the exit code, or -1 (killed by a
  // signal, or still running: then killed).
  int Wait(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ended_ = true;
        return -1;
      }
      usleep(1000);
    }
    ended_ = true;
    signalled_ = WIFSIGNALED(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool signalled() const { return signalled_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  bool signalled_ = false;
};

// Runs job(0) .. job(count - 1) on a few threads; each job runs one call.
inline void RunInPool(int count, const std::function<void(int)>& job) {
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i = next++; i < count; i = next++) job(i);
    });
  for (std::thread& t : pool) t.join();
}

}  // namespace e2e

}  // namespace vellomar
