// Throughput of the caller's line: a 1 MB text sent with PrintLine to a caller on a
// loopback TCP wire (through the UART driver and through the FOSSIL driver),
// against `cat` of the same bytes into the same kind of socket, in one run.
//
//   build-bench/bench/comm_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_line.h"
#include "comm/comm_port.h"
#include "door/door_session.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"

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

void BM_PrintLineToTcpCaller(benchmark::State& state) {
  const int driver = static_cast<int>(state.range(0));  // 1 FOSSIL, 2 UART
  const std::vector<std::string> lines = TextLines();
  size_t received = 0;
  for (auto _ : state) {
    bench::Listener caller;
    size_t got = 0;
    std::thread reader([&] { got = caller.Drain(); });
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    auto machine = bench::OpenDoorOnCom1(driver, "tcp:127.0.0.1:" + std::to_string(caller.port), &error);
    if (!machine) {
      state.SkipWithError(error.c_str());
      reader.detach();
      return;
    }
    for (const std::string& line : lines) PrintLine(line);
    CommClose();
    machine->Shutdown();
    reader.join();
    auto t1 = std::chrono::steady_clock::now();
    pc::InstallMachine(nullptr);
    received = got;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["bytes_received"] = static_cast<double>(received);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received));
}

void BM_CatToTcpCaller(benchmark::State& state) {
  const std::vector<std::string> lines = TextLines();
  std::string path = "/tmp/vellomar-comm-bench.txt";
  {
    std::ofstream f(path, std::ios::binary);
    for (const std::string& line : lines) f << line << "\n\r";
  }
  size_t received = 0;
  for (auto _ : state) {
    bench::Listener caller;
    size_t got = 0;
    std::thread reader([&] { got = caller.Drain(); });
    auto t0 = std::chrono::steady_clock::now();
    std::string cmd = "exec cat " + path + " > /dev/tcp/127.0.0.1/" + std::to_string(caller.port);
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/bash", "bash", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    reader.join();
    auto t1 = std::chrono::steady_clock::now();
    received = got;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["bytes_received"] = static_cast<double>(received);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * received));
}

BENCHMARK(BM_PrintLineToTcpCaller)->Arg(2)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatToTcpCaller)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
