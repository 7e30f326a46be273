// The references an output benchmark compares the door with, in one run: the
// floor (the same bytes copied into the same kind of socket by this process),
// `cat` of the same file started without a shell, and the system calls a path
// makes, counted by tracing it in a child process. A board collects the times of
// each figure and prints, once the benchmarks ran, every door figure's minimum
// and median and its ratios to the floor and to `cat`.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"

namespace vellomar {

namespace bench {

// A TCP socket connected to the loopback `port`, or -1.
inline int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The floor: `bytes` into a loopback TCP socket to `port`, each write as large as
// the socket takes, then closed.
inline bool CopyIntoSocket(int port, const std::string& bytes) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return false;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

// /bin/cat `path` with its standard output a socket connected to `port`, started
// without a shell; returns once it ended.
inline void CatWithoutShell(const std::string& path, int port) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ConnectLoopback(port);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    execl("/bin/cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// `cat` of `path` through bash's /dev/tcp, the earlier reference (most of its time
// is bash's start); returns once it ended.
inline void CatThroughBash(const std::string& path, int port) {
  const std::string cmd = "exec cat " + path + " > /dev/tcp/127.0.0.1/" + std::to_string(port);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/bash", "bash", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// One delivery to a new loopback caller who reads until the line closes:
// `send(port)` runs (false: it could not), then the caller's reading ends. Returns
// the seconds from the start of `send` to the caller's end, with the bytes it read
// in *received (when given); -1 when `send` failed.
inline double TimedToCaller(const std::function<bool(int port)>& send, size_t* received = nullptr) {
  Listener caller;
  size_t got = 0;
  std::thread reader([&] { got = caller.Drain(); });
  const auto t0 = std::chrono::steady_clock::now();
  const bool sent = send(caller.port);
  if (!sent) close(ConnectLoopback(caller.port));  // the reader waits for a caller: one that hangs up
  reader.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (received) *received = got;
  return sent ? seconds : -1;
}

// Runs `work` in a child process traced with ptrace and returns the system calls
// it made (from its start to its exit), or -1 when it cannot be traced.
inline long CountSyscalls(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  long stops = 0;
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) return -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    deliver = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) ++stops;  // entry or exit of a call
    else deliver = WSTOPSIG(status);
  }
  return (stops + 1) / 2;  // the last call (exit) has no exit stop
}

// The smallest, the median and the largest of `v`; false when it is empty.
inline bool MinMedianMax(std::vector<double> v, double* min, double* med, double* max) {
  if (v.empty()) return false;
  std::sort(v.begin(), v.end());
  *min = v.front();
  *med = v[v.size() / 2];
  *max = v.back();
  return true;
}

// Times per figure, in seconds, over the run.
inline std::map<std::string, std::vector<double>>& Board() {
  static std::map<std::string, std::vector<double>> board;
  return board;
}
inline void Note(const std::string& figure, double seconds) { Board()[figure].push_back(seconds); }

// One line per door figure: min / median / max in ms, then median ratios to the
// floor and to `cat` (the figures named `floor` and `cat`).
inline void PrintRatios(const std::vector<std::string>& door_figures, const std::string& floor,
                        const std::string& cat) {
  double fmin = 0, fmed = 0, fmax = 0, cmin = 0, cmed = 0, cmax = 0;
  const bool has_floor = MinMedianMax(Board()[floor], &fmin, &fmed, &fmax);
  const bool has_cat = MinMedianMax(Board()[cat], &cmin, &cmed, &cmax);
  std::printf("\n%-34s %8s %8s %8s %10s %10s\n", "figure (ms per run)", "min", "median", "max", "x floor", "x cat");
  if (has_floor) std::printf("%-34s %8.2f %8.2f %8.2f\n", floor.c_str(), fmin * 1e3, fmed * 1e3, fmax * 1e3);
  if (has_cat) std::printf("%-34s %8.2f %8.2f %8.2f\n", cat.c_str(), cmin * 1e3, cmed * 1e3, cmax * 1e3);
  for (const std::string& f : door_figures) {
    double mn, md, mx;
    if (!MinMedianMax(Board()[f], &mn, &md, &mx)) continue;
    std::printf("%-34s %8.2f %8.2f %8.2f %10.1f %10.1f\n", f.c_str(), mn * 1e3, md * 1e3, mx * 1e3,
                has_floor ? md / fmed : 0.0, has_cat ? md / cmed : 0.0);
  }
}

}  // namespace bench

}  // namespace vellomar
