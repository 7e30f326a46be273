// A program started as a BBS starts a door, with nothing to say to anyone: no
// shell, its own environment and directory, every standard stream on /dev/null.
// For the rigs and benchmarks that start many doors at once.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vellomar {

namespace testing_support {

// argv[0] started with fork and execve (no shell) in `dir` with the environment
// `env`, every standard stream on /dev/null. Returns the child's pid.
inline pid_t StartQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& dir) {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(devnull);
  return pid;
}

}  // namespace testing_support

}  // namespace vellomar
