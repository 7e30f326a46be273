// How much processor a door uses while it is held in a send wait: the caller sent
// XOFF and no XON, or the caller stopped reading. The door binary runs on a small
// BBS with the caller on a loopback TCP socket; its CPU time is read from
// /proc/<pid>/stat over 10 seconds of waiting.
//
//   build-bench/bench/idle_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "door/user_record.h"
#include "bench/bench_door.h"
#include "comm/comm_port.h"
#include "door/door_session.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"

namespace {

constexpr int kWaitSeconds = 10;

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A UART node on COM1 at 38400 with many users, so that the report is printed.
std::string MakeBbs() {
  std::string dir = "/tmp/vellomar-idle-bench";
  std::filesystem::create_directories(dir);
  BbsConfig cfg;
  PutText(cfg.b(), 174, 255, dir);
  PutText(cfg.b(), 723, 121, dir);
  cfg.bytes[856] = 2;
  cfg.bytes[857] = 1;
  PutInt32(cfg.b(), 858, 38400);
  cfg.bytes[862] = 'N';
  cfg.bytes[863] = 8;
  cfg.bytes[864] = 1;
  cfg.bytes[5317] = 1;
  WriteBytes(dir + "/CONFIG.1", cfg.b(), BbsConfig::kSize);
  DropRecord drop;
  drop.SetGraphics("ANS");
  drop.user.bytes[210] = 24;
  drop.node[1118 - 1000] = 1;
  uint8_t bytes[DropRecord::kSize];
  drop.ToBytes(bytes);
  WriteBytes(dir + "/KOLDOOR.1", bytes, sizeof bytes);
  std::ofstream users(dir + "/USERS.DAT", std::ios::binary);
  for (int i = 0; i < 20; ++i) {
    UserRecord u;
    PutText(u.b(), 0, 30, "User " + std::to_string(i));
    PutInt32(u.b(), 291, 1000 + i);
    users.write(reinterpret_cast<const char*>(u.b()), UserRecord::kSize);
  }
  return dir;
}

long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

void BM_DoorHeldInSendWait(benchmark::State& state) {
  const bool xoff = state.range(0) == 0;  // 0: XOFF from the caller; 1: the caller stops reading
  std::string dir = MakeBbs();
  double percent = 0;
  int held = 0;
  int child_status = 0;
  long received = 0;
  for (auto _ : state) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A caller that stops reading: its receive buffer as small as the kernel allows.
    int small = 1;
    if (!xoff) setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::string com1 = "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    std::string koltan = "KOLTAN=" + dir;
    pid_t pid = fork();
    if (pid == 0 && !xoff) {
      // A door printing far more than the line's buffers hold (20 MB), through the
      // UART driver, to a caller who does not read.
      std::string error;
      auto machine = bench::OpenDoorOnCom1(2, com1.substr(10), &error);
      if (!machine) _exit(2);
      std::string line(79, 'x');
      for (int i = 0; i < 250000; ++i) PrintLine(line);
      CommClose();
      machine->Shutdown();
      _exit(0);
    }
    if (pid == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      if (chdir(dir.c_str()) != 0) _exit(126);
      char* env[] = {const_cast<char*>(koltan.c_str()), const_cast<char*>(com1.c_str()),
                     const_cast<char*>("DOOR_CONSOLE=none"), nullptr};
      execle(VELLOMAR_BINARY, VELLOMAR_BINARY, "1", static_cast<char*>(nullptr), env);
      _exit(127);
    }
    int caller = accept(listener, nullptr, nullptr);
    if (xoff) {
      char x = 0x13;
      if (write(caller, &x, 1) != 1) state.SkipWithError("write");
    }
    // Let the door reach its wait, then measure.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long before = CpuTicks(pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kWaitSeconds));
    long after = CpuTicks(pid);
    int status = 0;
    held = waitpid(pid, &status, WNOHANG) == 0 ? 1 : 0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    percent = 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    state.SetIterationTime(wall);
    // Release the door and let it end.
    if (xoff) {
      char x = 0x11;
      if (write(caller, &x, 1) != 1) state.SkipWithError("write");
    }
    char buf[65536];
    received = 0;
    for (ssize_t n; (n = read(caller, buf, sizeof buf)) > 0;) received += n;
    close(caller);
    close(listener);
    if (held) waitpid(pid, &status, 0);
    child_status = status;
  }
  state.counters["door_exit_status"] = WIFEXITED(child_status) ? WEXITSTATUS(child_status) : -1;
  state.counters["cpu_percent_of_one_core"] = percent;
  state.counters["door_was_held"] = held;
  state.counters["bytes_received"] = static_cast<double>(received);
}

BENCHMARK(BM_DoorHeldInSendWait)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
