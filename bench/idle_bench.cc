// How much processor a door uses while it is held in a send wait: the caller sent
// XOFF and no XON, or the caller stopped reading. The door binary runs on a small
// BBS with the caller on a loopback TCP socket; its CPU time is read from
// /proc/<pid>/schedstat over 10 seconds of waiting.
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
#include "bench/bench_line.h"
#include "comm/comm_port.h"
#include "door/door_session.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"

using namespace vellomar;

namespace {

constexpr int kWaitSeconds = 10;

// A UART node on COM1 at 38400 with a few users, so that the report is printed.
std::string MakeBbs() {
  const std::string dir = "/tmp/vellomar-idle-bench";
  bench::WriteNodeFiles(dir, 2);
  std::ofstream users(dir + "/USERS.DAT", std::ios::binary);
  for (int i = 0; i < 20; ++i) {
    UserRecord u;
    PutText(u.b(), 0, 30, "User " + std::to_string(i));
    PutInt32(u.b(), 291, 1000 + i);
    users.write(reinterpret_cast<const char*>(u.b()), UserRecord::kSize);
  }
  return dir;
}

void BM_DoorHeldInSendWait(benchmark::State& state) {
  const bool xoff = state.range(0) == 0;  // 0: XOFF from the caller; 1: the caller stops reading
  std::string dir = MakeBbs();
  double percent = 0;
  int held = 0;
  int child_status = 0;
  long received = 0;
  for (auto _ : state) {
    // A caller that stops reading: its receive buffer as small as the kernel allows.
    bench::Listener line(!xoff);
    const int listener = line.fd;
    std::string com1 = "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(line.port);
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
    const double before = bench::CpuSeconds(pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kWaitSeconds));
    const double after = bench::CpuSeconds(pid);
    int status = 0;
    held = waitpid(pid, &status, WNOHANG) == 0 ? 1 : 0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    percent = 100.0 * (after - before) / wall;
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
