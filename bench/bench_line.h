// What the benchmarks that run a door against a caller share: a loopback TCP
// listener as the caller's side, the processor time a process has used, and a
// small BBS for node 1 on COM1 (38400, 8N1) written as the door reads it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"

namespace bench {

// A socket listening on a free loopback port; with `small_receive_buffer` an
// accepted caller takes as little as the kernel allows before it reads.
struct Listener {
  int fd = -1;
  int port = 0;
  explicit Listener(bool small_receive_buffer = false) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (small_receive_buffer) {
      int small = 1;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Accepts one caller and reads until it hangs up; the bytes read.
  size_t Drain() {
    int c = accept(fd, nullptr, nullptr);
    size_t total = 0;
    char buf[65536];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    close(c);
    return total;
  }
};

// Seconds the process has run on a processor (/proc/<pid>/schedstat: nanoseconds,
// finer than the clock ticks of /proc/<pid>/stat for a process that hardly runs).
inline double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  f >> ns;
  return static_cast<double>(ns) / 1e9;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The time of day as HH:MM:SS.
inline std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

// CONFIG.1 and KOLDOOR.1 in `dir` (made if need be): node 1 on COM1 at 38400
// through `driver` (1 FOSSIL, 2 UART), every directory `dir`; an ANSI caller with
// 24 lines a page whose door started now, with `time_left` seconds.
inline void WriteNodeFiles(const std::string& dir, int driver, int32_t time_left = 3600) {
  std::filesystem::create_directories(dir);
  BbsConfig cfg;
  PutText(cfg.b(), 113, 60, dir);   // SystemDir
  PutText(cfg.b(), 174, 255, dir);  // DataDir
  PutText(cfg.b(), 723, 121, dir);  // LogDir
  cfg.bytes[856] = static_cast<uint8_t>(driver);
  cfg.bytes[857] = 1;
  PutInt32(cfg.b(), 858, 38400);
  cfg.bytes[862] = 'N';
  cfg.bytes[863] = 8;
  cfg.bytes[864] = 1;
  cfg.bytes[5317] = 1;  // 25 lines
  WriteBytes(dir + "/CONFIG.1", cfg.b(), BbsConfig::kSize);
  DropRecord drop;
  drop.SetGraphics("ANS");
  drop.user.bytes[210] = 24;
  PutInt32(drop.user.b(), 368, time_left);
  PutText(drop.user.b(), 0, 30, "Bench Caller");
  PutText(drop.user.b(), 675, 8, NowText());  // DoorStartTime
  drop.node[1118 - 1000] = 1;
  uint8_t bytes[DropRecord::kSize];
  drop.ToBytes(bytes);
  WriteBytes(dir + "/KOLDOOR.1", bytes, sizeof bytes);
}

}  // namespace bench
