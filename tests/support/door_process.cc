/*
 * Runs programs as child processes and hands back what they printed and how they ended. RunProcess
 * joins the child by three pipes, and one poll loop feeds its input and drains both outputs until
 * they close or the deadline passes; the child is then reaped or killed. WriteBbsFile goes through
 * it to turn JSON into a data file, while SpawnInDirectory returns at once and leaves the waiting
 * to its caller. A failed execve shows up as exit code 127.
 */
#include "tests/support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

namespace vellomar {

namespace testing_support {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& cwd, const std::string& input, int timeout_ms, bool hold_input) {
  ProcessResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the input pipe's write end, or it would hold its own
    // standard input open and never read end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> full_env = env;
    full_env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    for (auto& e : full_env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // execve searches no PATH, so argv[0] has to be a path, and a relative one is resolved after
    // the chdir above.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A blocking write of a large input could wait on a child that is itself waiting for its output
  // to be read; non-blocking, each write takes what fits and the loop goes back to reading.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  int held = -1;
  if (input.empty()) {
    if (hold_input) held = in_pipe[1];
    else close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_pipe[1]) {
        ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == input.size()) {
          if (hold_input) held = in_pipe[1];
          else close(in_pipe[1]);
          in_pipe[1] = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<size_t>(r));
      } else {
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    // A child can close both outputs and still run, so this wait keeps the same deadline. On a
    // kill the output gathered so far is returned and exit_code stays -1.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (held >= 0) close(held);
      return result;
    }
    usleep(2000);
  }
  if (held >= 0) close(held);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string DoorBinary() { return VELLOMAR_BINARY; }
std::string BbsfileBinary() { return BBSFILE_BINARY; }

void WriteBbsFile(const std::string& kind, const std::string& json, const std::string& out_path) {
  std::string json_path = out_path + ".json";
  // The temporary stream closes at the end of this statement, so the JSON is written out before
  // the tool opens it.
  std::ofstream(json_path) << json;
  ProcessResult r = RunProcess({BbsfileBinary(), "write", "--replace", kind, json_path, out_path}, {}, "");
  ASSERT_EQ(r.exit_code, 0) << "bbsfile write " << kind << ": " << r.err;
  unlink(json_path.c_str());
}

int SpawnInDirectory(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, const std::string& err_path) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_fd, 2);
    // Descriptors inherited from the test would otherwise keep its pipes and sockets open for as
    // long as this child lives.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  return pid;
}

}  // namespace testing_support

}  // namespace vellomar
