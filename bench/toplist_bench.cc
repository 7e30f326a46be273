// Measures the whole door ranking a generated USERS.DAT (10k, 100k and 1M users,
// 1000 bytes each) against `cat FILE > /dev/null` on the same file, warm cache, in
// one run. Reports wall time per run and the child's peak memory (ru_maxrss).
//
//   cmake -S . -B build-bench -DVELLOMAR_BENCH=ON && cmake --build build-bench
//   build-bench/bench/toplist_bench [--benchmark_filter=...]
//
// The files go to $BENCH_DIR (default /tmp/vellomar-bench) and are kept for reuse.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "door/bbs_config.h"
#include "door/record_bytes.h"
#include "door/user_record.h"

using namespace vellomar;

namespace {

std::string BenchDir() {
  const char* d = std::getenv("BENCH_DIR");
  return d ? d : "/tmp/vellomar-bench";
}

// A BBS with CONFIG.1 (local logon), and USERS.DAT of `users` records.
std::string MakeBbs(int64_t users) {
  std::string dir = BenchDir() + "/bbs-" + std::to_string(users);
  std::filesystem::create_directories(dir);
  BbsConfig cfg;
  PutText(cfg.b(), 174, 255, dir);  // DataDir
  PutText(cfg.b(), 723, 121, dir);  // LogDir
  cfg.bytes[5317] = 1;              // 25 lines
  std::ofstream(dir + "/CONFIG.1", std::ios::binary)
      .write(reinterpret_cast<const char*>(cfg.b()), BbsConfig::kSize);
  std::string users_path = dir + "/USERS.DAT";
  struct stat st;
  if (stat(users_path.c_str(), &st) == 0 && st.st_size == users * 1000) return dir;
  std::ofstream out(users_path + ".tmp", std::ios::binary);
  std::mt19937 rng(42);
  std::vector<char> block;
  block.reserve(1000 * 1024);
  UserRecord rec;
  for (int64_t i = 0; i < users; ++i) {
    rec.bytes.fill(0);
    std::string handle = "User" + std::to_string(i);
    PutText(rec.b(), 0, 30, handle);
    PutText(rec.b(), 31, 30, "Somewhere " + std::to_string(i % 97));
    PutInt32(rec.b(), 215, static_cast<int32_t>(rng() % 5000));
    PutInt32(rec.b(), 291, static_cast<int32_t>(rng() % 2000000000));
    PutInt32(rec.b(), 295, static_cast<int32_t>(rng() % 500));
    PutInt32(rec.b(), 299, static_cast<int32_t>(rng() % 2000000000));
    PutInt32(rec.b(), 303, static_cast<int32_t>(rng() % 500));
    rec.bytes[403] = (rng() % 50) == 0;
    block.insert(block.end(), rec.bytes.begin(), rec.bytes.end());
    if (block.size() >= 1000 * 1024) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.close();
  std::filesystem::rename(users_path + ".tmp", users_path);
  return dir;
}

// Runs argv with the environment, stdout/stderr to /dev/null; returns the child's
// peak resident memory in kB, or -1 when it failed.
long RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdout_fd) {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(stdout_fd >= 0 ? stdout_fd : devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_maxrss;
}

void Measure(benchmark::State& state, bool door) {
  int64_t users = state.range(0);
  std::string dir = MakeBbs(users);
  std::string path = dir + "/USERS.DAT";
  std::vector<std::string> argv, env;
  if (door) {
    argv = {VELLOMAR_BINARY, "1"};
    env = {"KOLTAN=" + dir, "DOOR_CONSOLE=none", "PATH=/usr/bin:/bin"};
  } else {
    argv = {"/bin/cat", path};
    env = {"PATH=/usr/bin:/bin"};
  }
  // Warm the cache once.
  RunChild({"/bin/cat", path}, {"PATH=/usr/bin:/bin"}, -1);
  long peak = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    long rss = RunChild(argv, env, -1);
    auto t1 = std::chrono::steady_clock::now();
    if (rss < 0) {
      state.SkipWithError("child failed");
      return;
    }
    peak = std::max(peak, rss);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
  state.SetBytesProcessed(state.iterations() * users * 1000);
}

void BM_Door(benchmark::State& state) { Measure(state, true); }
void BM_Cat(benchmark::State& state) { Measure(state, false); }

BENCHMARK(BM_Door)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Cat)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
