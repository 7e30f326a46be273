// The sysop's seat on a headless node, measured in one run:
//   - a 1 MB ANSI display file through the file display to a TCP caller, the door
//     on the `none` console, on the `socket` console with nobody attached, and on
//     the `socket` console with a viewer attached that reads every frame: the
//     caller's throughput and the door's processor time (its own thread); the
//     caller's receive buffer is small, so that the door waits on the line (and
//     shows its screen) often, as it does for a caller on a real line;
//     the same for 1 MB of lines printed with an idle after every 20th, where the
//     screen reaches the viewer at every idle;
//   - the delay from a change of the door's screen to the viewer: the door writes
//     a new character and idles as at a prompt; the viewer's thread notes when the
//     frame with that character is whole and decoded; median and 99th percentile;
//     changes back to back (each as soon as the viewer had the last: the gap
//     between frames holds them back) and changes 25 ms apart.
//
//   build-bench/bench/console_bench
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_line.h"
#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "output/file_display.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/terminal/console_socket.h"
#include "platform/terminal/seat_protocol.h"
#include "platform/terminal/console_none.h"

using namespace vellomar;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDir = "/tmp/vellomar-console-bench";
const std::string kSocket = kDir + "/door.sock";

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string MakeAnsiFile() {
  std::filesystem::create_directories(kDir);
  chmod(kDir.c_str(), 0700);
  return bench::WriteAnsiArtFile(kDir + "/BIG.ANS");
}

// The door on COM1 (UART, 38400, ANSI caller) with the given console, installed.
std::unique_ptr<pc::Machine> OpenDoor(bool socket_console, const std::string& com1, std::string* error) {
  std::unique_ptr<pc::Console> console =
      socket_console ? pc::NewSocketConsole(kSocket, error) : pc::NewNoneConsole();
  if (!console) return nullptr;
  return bench::OpenDoorOnCom1(2, com1, error, std::move(console), 0);  // UART, no page pauses
}

int ConnectViewer() {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, kSocket.c_str(), sizeof a.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A viewer as the attach program reads: every whole frame decoded, `on_frame`
// told each one, until the door closes the connection or `stop` is set.
void ViewFrames(int fd, const std::atomic<bool>& stop, const std::function<void(const pc::VideoState&)>& on_frame,
                size_t* frames) {
  std::vector<uint8_t> in;
  pc::VideoState screen;
  while (!stop.load()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[65536];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.insert(in.end(), buf, buf + n);
    size_t whole = in.size() / pc::kSeatFrameSize;
    for (size_t i = 0; i < whole; ++i) {
      pc::DecodeSeatScreen(in.data() + i * pc::kSeatFrameSize, &screen);
      ++*frames;
      on_frame(screen);
    }
    in.erase(in.begin(), in.begin() + static_cast<long>(whole * pc::kSeatFrameSize));
  }
}

// range(0): 0 the `none` console, 1 `socket` with nobody attached, 2 `socket` with
// a viewer. range(1): 0 the display file (which never idles while the line takes
// its bytes), 1 about 1 MB of printed lines with an idle after every 20th.
void BM_DisplayFileWithAViewer(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string path = MakeAnsiFile();
  double cpu = 0, wall = 0;  // summed over the runs
  int runs = 0;
  size_t received = 0, frames = 0;
  for (auto _ : state) {
    // A caller that takes little at a time: the door waits on its line often, and
    // each wait shows the screen to the console.
    bench::Listener caller(/*small_receive_buffer=*/true);
    size_t got = 0;
    std::thread reader([&] { got = caller.Drain(); });
    std::string error;
    auto machine = OpenDoor(kind > 0, "tcp:127.0.0.1:" + std::to_string(caller.port), &error);
    if (!machine) {
      state.SkipWithError(error.c_str());
      reader.detach();
      return;
    }
    std::atomic<bool> stop{false};
    std::thread viewer;
    int fd = -1;
    if (kind == 2) {
      fd = ConnectViewer();
      viewer = std::thread([&] { ViewFrames(fd, stop, [](const pc::VideoState&) {}, &frames); });
    }
    pc::Idle();  // the door at a prompt when the sysop attached: the viewer is taken
    frames = 0;
    const double c0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    if (state.range(1) == 0) {
      DisplayFile(path);
    } else {
      // Lines as a door prints them, idling after every 20th as at a prompt: the
      // screen reaches the console at each idle.
      for (int i = 0; i < 13000; ++i) {
        PrintLine("@X0" + std::to_string(9 + i % 7) + "Line " + std::to_string(i) +
                  " of what the door prints, with some text after it to fill the row out.");
        if (i % 20 == 19) pc::IdleFor(0);
      }
    }
    CommClose();
    machine->Shutdown();
    reader.join();
    const auto t1 = Clock::now();
    cpu += ThreadCpuSeconds() - c0;
    wall += std::chrono::duration<double>(t1 - t0).count();
    ++runs;
    stop = true;
    if (viewer.joinable()) viewer.join();
    if (fd >= 0) close(fd);
    machine.reset();
    pc::InstallMachine(nullptr);
    received = got;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (runs == 0) return;
  state.counters["caller_MB_per_s"] = static_cast<double>(received) * runs / wall / 1e6;
  state.counters["door_cpu_ms"] = cpu * 1000 / runs;
  state.counters["frames_viewed"] = static_cast<double>(frames);
}

void BM_ScreenChangeToViewer(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    bench::Listener caller;
    std::thread reader([&] { caller.Drain(); });
    std::string error;
    auto machine = OpenDoor(true, "tcp:127.0.0.1:" + std::to_string(caller.port), &error);
    if (!machine) {
      state.SkipWithError(error.c_str());
      reader.detach();
      return;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wanted{-1}, seen{-1};
    std::atomic<int64_t> written_ns{0};
    std::vector<double> delays;
    size_t frames = 0;
    int fd = ConnectViewer();
    std::thread viewer([&] {
      ViewFrames(fd, stop,
                 [&](const pc::VideoState& s) {
                   const int want = wanted.load();
                   if (want >= 0 && seen.load() != want && s.at(40, 12).ch == static_cast<uint8_t>('A' + want % 26) &&
                       s.at(41, 12).ch == static_cast<uint8_t>('0' + want % 10)) {
                     const int64_t now = Clock::now().time_since_epoch().count();
                     delays.push_back(static_cast<double>(now - written_ns.load()) / 1000.0);
                     seen = want;
                   }
                 },
                 &frames);
    });
    const int spacing_ms = static_cast<int>(state.range(0));
    for (int n = 0; n < (spacing_ms > 0 ? 300 : 1000); ++n) {
      // Changes apart: the door idles at its prompt in between.
      const auto quiet_until = Clock::now() + std::chrono::milliseconds(spacing_ms);
      while (Clock::now() < quiet_until) pc::IdleFor(1);
      written_ns = Clock::now().time_since_epoch().count();
      pc::Video().at(40, 12).ch = static_cast<uint8_t>('A' + n % 26);
      pc::Video().at(41, 12).ch = static_cast<uint8_t>('0' + n % 10);
      ++pc::Video().version;
      wanted = n;
      // The door at a prompt: idling until the viewer has it (or 1 s).
      const auto give_up = Clock::now() + std::chrono::seconds(1);
      while (seen.load() != n && Clock::now() < give_up) pc::IdleFor(5);
    }
    stop = true;
    viewer.join();
    close(fd);
    CommClose();
    machine->Shutdown();
    reader.join();
    machine.reset();
    pc::InstallMachine(nullptr);
    us = delays;
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["changes"] = static_cast<double>(us.size());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["max_us"] = us.back();
}

BENCHMARK(BM_DisplayFileWithAViewer)->ArgNames({"console", "idling"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenChangeToViewer)->ArgName("spacing_ms")->Arg(0)->Arg(25)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
