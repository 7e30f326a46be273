// The sysop's seat, measured:
//   - processor use of a door waiting for a key for 30 seconds (the sample door at
//     its first question, a silent caller on a loopback TCP line), UART and FOSSIL
//     node; CPU time from /proc/<pid>/schedstat;
//   - key-to-echo latency of the caller's line input (the sample door's first
//     question): each typed key against the moment its echo arrives, median and
//     99th percentile;
//   - a 1 MB ANSI display file through the file display to a TCP caller, against
//     the floor (the file's bytes copied into the same kind of socket by this
//     process) and `cat` of it started without a shell, in one run, with the
//     door's system calls per MB counted; the ratios are printed at the end. `cat`
//     through bash, the earlier reference, is kept for comparing runs.
//
//   build-bench/bench/seat_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_line.h"
#include "bench/bench_refs.h"
#include "comm/comm_port.h"
#include "door/bbs_config.h"
#include "door/door_session.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "output/file_display.h"
#include "platform/cpu/machine.h"

using namespace vellomar;

namespace {

using Clock = std::chrono::steady_clock;

// Node 1 through `driver` (1 FOSSIL, 2 UART) with no time limit.
std::string MakeBbs(int driver) {
  const std::string dir = "/tmp/vellomar-seat-bench";
  bench::WriteNodeFiles(dir, driver, 2147483647);
  return dir;
}

// Reads from the caller's socket until `text` has arrived (at most timeout_ms).
bool ReadUntil(int fd, std::string* got, const std::string& text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got->find(text) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got->append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The sample door on the bench BBS, its caller on `listener`; returns its pid.
pid_t StartSampleDoor(const std::string& dir, const bench::Listener& listener) {
  return bench::StartHeadlessDoor(SAMPLEDOOR_BINARY, dir, listener.port);
}

void EndDoor(pid_t pid, int caller) {
  close(caller);  // the caller hangs up: the door ends with a lost carrier
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

void BM_DoorWaitingForAKey(benchmark::State& state) {
  const int driver = static_cast<int>(state.range(0));
  const std::string dir = MakeBbs(driver);
  double percent = -1;
  for (auto _ : state) {
    bench::Listener listener;
    pid_t pid = StartSampleDoor(dir, listener);
    int caller = accept(listener.fd, nullptr, nullptr);
    std::string got;
    if (!ReadUntil(caller, &got, "What shall the door call you?", 10000)) {
      state.SkipWithError("the door did not ask");
      EndDoor(pid, caller);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = bench::CpuSeconds(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const double after = bench::CpuSeconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    percent = 100.0 * (after - before) / wall;
    state.SetIterationTime(wall);
    EndDoor(pid, caller);
  }
  state.counters["cpu_percent_of_one_core"] = percent;
}

void BM_ReadLineEchoLatency(benchmark::State& state) {
  const std::string dir = MakeBbs(2);
  std::vector<double> us;
  for (auto _ : state) {
    bench::Listener listener;
    pid_t pid = StartSampleDoor(dir, listener);
    int caller = accept(listener.fd, nullptr, nullptr);
    std::string got;
    if (!ReadUntil(caller, &got, "What shall the door call you?", 10000)) {
      state.SkipWithError("the door did not ask");
      EndDoor(pid, caller);
      return;
    }
    // 30 characters fit the answer; then Backspace and the next character again,
    // so that every key has an echo.
    for (int i = 0; i < 400; ++i) {
      const bool filling = i < 30;
      const std::string key = filling ? std::string(1, static_cast<char>('a' + i % 26)) : ((i - 30) % 2 == 0 ? "\b" : "z");
      const std::string echo = key == "\b" ? "\b \b" : key;
      got.clear();
      const auto t0 = Clock::now();
      if (write(caller, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
      if (!ReadUntil(caller, &got, echo, 5000)) {
        state.SkipWithError("no echo");
        break;
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    EndDoor(pid, caller);
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["keys"] = static_cast<double>(us.size());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["max_us"] = us.back();
}

std::string MakeAnsiFile() {
  std::filesystem::create_directories("/tmp/vellomar-seat-bench");
  return bench::WriteAnsiArtFile("/tmp/vellomar-seat-bench/BIG.ANS");
}

// The door's side of one display run: a door on COM1 through `driver` shows the
// file, without page pauses, to the caller listening on `port`.
bool DisplayOnce(int driver, int port, const std::string& path, std::string* error) {
  auto machine = bench::OpenDoorOnCom1(driver, "tcp:127.0.0.1:" + std::to_string(port), error);
  if (!machine) return false;
  Caller().bytes[210] = 0;  // no page pauses: the whole file goes out
  DisplayFile(path);
  CommClose();
  machine->Shutdown();
  pc::InstallMachine(nullptr);
  return true;
}

void BM_DisplayFileToTcpCaller(benchmark::State& state) {
  const int driver = static_cast<int>(state.range(0));
  const std::string path = MakeAnsiFile();
  const std::string figure = std::string("DisplayFile 1 MB, ") + (driver == 1 ? "FOSSIL" : "UART");
  size_t received = 0;
  for (auto _ : state) {
    std::string error;
    const double t =
        bench::TimedToCaller([&](int port) { return DisplayOnce(driver, port, path, &error); }, &received);
    if (t < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(t);
    bench::Note(figure, t);
  }
  // Traced runs: the door's system calls for the display, less those of opening
  // and closing the machine and the line (a display of an empty file).
  const std::string empty = "/tmp/vellomar-seat-bench/EMPTY.ANS";
  std::ofstream(empty, std::ios::binary).flush();
  auto traced = [&](const std::string& file) {
    long calls = -1;
    bench::TimedToCaller([&](int port) {
      calls = bench::CountSyscalls([&] {
        std::string error;
        DisplayOnce(driver, port, file, &error);
      });
      return true;
    });
    return calls;
  };
  const long whole = traced(path), none = traced(empty);
  state.counters["syscalls_run"] = static_cast<double>(whole);
  state.counters["syscalls_open_close"] = static_cast<double>(none);
  state.counters["syscalls_per_MB"] = static_cast<double>(whole - none) * (1 << 20) / std::max<size_t>(received, 1);
  state.counters["bytes_received"] = static_cast<double>(received);
}

// The floor: the file's bytes copied by this process into the same kind of socket.
void BM_CopyFloorFileToTcpCaller(benchmark::State& state) {
  const std::string path = MakeAnsiFile();
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    const double t = bench::TimedToCaller([&](int port) { return bench::CopyIntoSocket(port, bytes); });
    state.SetIterationTime(t);
    bench::Note("floor: copy in process", t);
  }
}

// `cat` of the file, started without a shell.
void BM_CatWithoutShellFileToTcpCaller(benchmark::State& state) {
  const std::string path = MakeAnsiFile();
  for (auto _ : state) {
    const double t = bench::TimedToCaller([&](int port) {
      bench::CatWithoutShell(path, port);
      return true;
    });
    state.SetIterationTime(t);
    bench::Note("cat (no shell)", t);
  }
}

// The earlier reference, kept so that runs can be compared: `cat` through bash.
void BM_CatFileToTcpCaller(benchmark::State& state) {
  const std::string path = MakeAnsiFile();
  size_t received = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench::TimedToCaller(
        [&](int port) {
          bench::CatThroughBash(path, port);
          return true;
        },
        &received));
  }
  state.counters["bytes_received"] = static_cast<double>(received);
}

BENCHMARK(BM_DoorWaitingForAKey)->ArgName("driver")->Arg(2)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadLineEchoLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFileToTcpCaller)->ArgName("driver")->Arg(2)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloorFileToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatWithoutShellFileToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatFileToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::PrintRatios({"DisplayFile 1 MB, UART", "DisplayFile 1 MB, FOSSIL"}, "floor: copy in process",
                     "cat (no shell)");
  return 0;
}
