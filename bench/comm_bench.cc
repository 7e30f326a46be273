// Throughput of the caller's line: a 1 MB text sent with PrintLine to a caller on a
// loopback TCP wire (through the UART driver and through the FOSSIL driver),
// against the floor (the same bytes copied into the same kind of socket by this
// process) and `cat` of them started without a shell, in one run, with the door's
// system calls per MB counted; the ratios are printed at the end. `cat` through
// bash, the earlier reference, is kept for comparing runs.
//
//   build-bench/bench/comm_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_line.h"
#include "bench/bench_refs.h"
#include "comm/comm_port.h"
#include "door/door_session.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"

using namespace vellomar;

namespace {

constexpr size_t kTextBytes = 1 << 20;

// 1 MB as report-like lines of 79 characters.
std::vector<std::string> TextLines() {
  std::vector<std::string> lines;
  size_t total = 0;
  for (int i = 0; total < kTextBytes; ++i) {
    std::string line = "| " + std::to_string(i) + ". ";
    while (line.size() < 79) line += static_cast<char>('a' + (line.size() + i) % 26);
    total += line.size() + 2;
    lines.push_back(line);
  }
  return lines;
}

const char* DriverName(int driver) { return driver == 1 ? "FOSSIL" : driver == 2 ? "UART" : "local node"; }

// The door's side of one run: a door on COM1 through `driver` prints the text to
// the caller listening on `port`. False with *error when the wire cannot open.
bool PrintTextOnce(int driver, bool telnet, int port, const std::vector<std::string>& lines, std::string* error) {
  auto machine =
      bench::OpenDoorOnCom1(driver, "tcp:127.0.0.1:" + std::to_string(port) + (telnet ? ",telnet" : ""), error);
  if (!machine) return false;
  for (const std::string& line : lines) PrintLine(line);
  CommClose();
  machine->Shutdown();
  pc::InstallMachine(nullptr);
  return true;
}

void BM_PrintLineToTcpCaller(benchmark::State& state) {
  const int driver = static_cast<int>(state.range(0));  // 1 FOSSIL, 2 UART, 0 local
  const bool telnet = state.range(1) != 0;  // the telnet protocol on the line, as sysops run it
  const std::vector<std::string> lines = TextLines();
  const std::string figure = std::string("PrintLine 1 MB, ") + DriverName(driver) + (telnet ? ", telnet" : "");
  size_t received = 0;
  for (auto _ : state) {
    std::string error;
    const double t = bench::TimedToCaller(
        [&](int port) { return PrintTextOnce(driver, telnet, port, lines, &error); }, &received);
    if (t < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(t);
    bench::Note(figure, t);
  }
  // Two more runs, traced: the system calls the door's process makes for the
  // whole run, and for one that prints nothing (opening the machine and the line,
  // closing them); per MB is what the text adds.
  auto traced = [&](const std::vector<std::string>& text) {
    long calls = -1;
    bench::TimedToCaller([&](int port) {
      calls = bench::CountSyscalls([&] {
        std::string error;
        PrintTextOnce(driver, telnet, port, text, &error);
      });
      return true;
    });
    return calls;
  };
  const long whole = traced(lines), empty = traced({});
  state.counters["syscalls_run"] = static_cast<double>(whole);
  state.counters["syscalls_open_close"] = static_cast<double>(empty);
  state.counters["syscalls_per_MB"] =
      static_cast<double>(whole - empty) * kTextBytes / std::max<size_t>(received, 1);
  state.counters["bytes_received"] = static_cast<double>(received);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received));
}

// The same bytes as the UART's PrintLine sends them, in a file.
std::string TextFile() {
  const std::string path = "/tmp/vellomar-comm-bench.txt";
  std::ofstream f(path, std::ios::binary);
  for (const std::string& line : TextLines()) f << line << "\n\r";
  return path;
}

std::string TextBytes() {
  std::string bytes;
  for (const std::string& line : TextLines()) bytes += line + "\n\r";
  return bytes;
}

// The floor: this process copies the bytes into the same kind of socket.
void BM_CopyFloorToTcpCaller(benchmark::State& state) {
  const std::string bytes = TextBytes();
  size_t received = 0;
  for (auto _ : state) {
    const double t = bench::TimedToCaller([&](int port) { return bench::CopyIntoSocket(port, bytes); }, &received);
    state.SetIterationTime(t);
    bench::Note("floor: copy in process", t);
  }
  state.counters["bytes_received"] = static_cast<double>(received);
}

// `cat` of the file, started without a shell.
void BM_CatWithoutShellToTcpCaller(benchmark::State& state) {
  const std::string path = TextFile();
  size_t received = 0;
  for (auto _ : state) {
    const double t = bench::TimedToCaller(
        [&](int port) {
          bench::CatWithoutShell(path, port);
          return true;
        },
        &received);
    state.SetIterationTime(t);
    bench::Note("cat (no shell)", t);
  }
  state.counters["bytes_received"] = static_cast<double>(received);
}

// The earlier reference, kept so that runs can be compared: `cat` through bash,
// whose start is most of its time.
void BM_CatToTcpCaller(benchmark::State& state) {
  const std::string path = TextFile();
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received));
}

BENCHMARK(BM_PrintLineToTcpCaller)
    ->Args({2, 0})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({2, 1})
    ->Args({1, 1})
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloorToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatWithoutShellToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::PrintRatios({"PrintLine 1 MB, UART", "PrintLine 1 MB, FOSSIL", "PrintLine 1 MB, local node",
                      "PrintLine 1 MB, UART, telnet", "PrintLine 1 MB, FOSSIL, telnet"}, "floor: copy in process", "cat (no shell)");
  return 0;
}
