// What the benchmarks that run a door against a caller share: a loopback TCP
// listener as the caller's side, the processor time a process has used, and a
// small BBS for node 1 on COM1 (38400, 8N1) written as the door reads it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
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

namespace vellomar {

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

// 1 MB of ANSI art-like lines at `path`: colour sequences, CP437 blocks, CR LF
// line ends. Returns the path.
inline std::string WriteAnsiArtFile(const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  size_t total = 0;
  for (int i = 0; total < (1u << 20); ++i) {
    std::string line = "\x1b[1;3" + std::to_string(i % 8) + "m";
    while (line.size() < 76) line += static_cast<char>(i % 3 ? '\xDB' : '\xB1');
    line += "\x1b[0m\r\n";
    total += line.size();
    f << line;
  }
  return path;
}

// Starts `binary` for node 1 in `dir` without a console, its COM1 calling the
// loopback `port`, standard streams on /dev/null. Returns the child's pid.
inline pid_t StartHeadlessDoor(const char* binary, const std::string& dir, int port) {
  const std::string com1 = "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(port);
  const std::string koltan = "KOLTAN=" + dir;
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* env[] = {const_cast<char*>(koltan.c_str()), const_cast<char*>(com1.c_str()),
                   const_cast<char*>("DOOR_CONSOLE=none"), nullptr};
    execle(binary, binary, "1", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  return pid;
}

}  // namespace bench

}  // namespace vellomar
