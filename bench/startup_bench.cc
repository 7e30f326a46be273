// Start-up to exit on a local logon: the real vellomar binary started with fork and
// exec (no shell) on a small BBS (node 1, ConnectSpeed 0, a few users, the console
// `none`), against /bin/true started the same way, in one run. What it costs the
// BBS to run the door once, beyond what any program costs to start: loading,
// relocations, static initialisers and the door's own work (files read, report).
// Prints min / median / max per figure, the ratio of the medians, and the door's
// minor page faults (ru_minflt of the child).
//
//   cmake -S . -B build-bench -DVELLOMAR_BENCH=ON && cmake --build build-bench
//   build-bench/bench/startup_bench [--benchmark_filter=...]
//
// BENCH_DOOR=PATH times another build of the door instead of this build's.
// The BBS is made anew in $BENCH_DIR/startup (default /tmp/vellomar-bench/startup)
// and left there, to run the door on it by hand or under a profiler.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "bench/bench_refs.h"
#include "tests/support/quiet_start.h"
#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "door/user_record.h"

using namespace vellomar;

namespace {

constexpr int kRuns = 400;  // per figure and benchmark repetition

std::string BenchDir() {
  const char* d = std::getenv("BENCH_DIR");
  return d ? d : "/tmp/vellomar-bench";
}

// Node 1 as a local logon: CONFIG.1 (every directory the BBS itself, ConnectSpeed
// 0, 25 lines), KOLDOOR.1 for an ANSI caller, USERS.DAT of `users` users with
// this month's uploads, BBS1.DAT with the node's totals.
std::string MakeBbs(int users) {
  const std::string dir = BenchDir() + "/startup";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  BbsConfig cfg;
  PutText(cfg.b(), 0, 30, "Bench Board");
  PutText(cfg.b(), 113, 60, dir);   // SystemDir
  PutText(cfg.b(), 174, 255, dir);  // DataDir
  PutText(cfg.b(), 723, 121, dir);  // LogDir
  cfg.bytes[856] = 0;               // CommDriver: none, a local logon
  cfg.bytes[857] = 1;
  PutInt32(cfg.b(), 858, 0);        // ConnectSpeed
  cfg.bytes[862] = 'N';
  cfg.bytes[863] = 8;
  cfg.bytes[864] = 1;
  cfg.bytes[5317] = 1;              // 25 lines
  bench::WriteBytes(dir + "/CONFIG.1", cfg.b(), BbsConfig::kSize);
  DropRecord drop;
  PutText(drop.user.b(), 0, 30, "Sysop");
  PutText(drop.user.b(), 31, 30, "Local");
  drop.SetGraphics("ANS");
  drop.user.bytes[210] = 0;  // no page pauses: nobody presses a key
  PutInt32(drop.user.b(), 368, 3600);
  PutText(drop.user.b(), 675, 8, bench::NowText());  // DoorStartTime
  drop.node[1118 - 1000] = 1;
  uint8_t bytes[DropRecord::kSize];
  drop.ToBytes(bytes);
  bench::WriteBytes(dir + "/KOLDOOR.1", bytes, sizeof bytes);
  std::vector<uint8_t> all;
  for (int i = 0; i < users; ++i) {
    UserRecord u;
    PutText(u.b(), 0, 30, "User " + std::to_string(i));
    PutText(u.b(), 31, 30, "Town " + std::to_string(i % 7));
    PutInt32(u.b(), 215, 10 + i);             // Calls
    PutInt32(u.b(), 291, 1000 * (i + 1));     // MonthUpBytes
    PutInt32(u.b(), 295, 1 + i % 5);          // MonthUpFiles
    all.insert(all.end(), u.bytes.begin(), u.bytes.end());
  }
  bench::WriteBytes(dir + "/USERS.DAT", all.data(), all.size());
  std::vector<uint8_t> stats(350, 0);
  PutInt32(stats.data(), 286, 100);
  PutInt32(stats.data(), 290, 10);
  PutInt32(stats.data(), 298, 1000000);
  bench::WriteBytes(dir + "/BBS1.DAT", stats.data(), stats.size());
  return dir;
}

struct Run {
  double seconds = 0;
  long minor_faults = 0;
  int status = -1;  // the exit code, -1 when it did not exit
};

// argv[0] started with fork and execve, in `dir`, the environment `env`, every
// standard stream /dev/null; timed from before the fork to the reaped exit.
Run StartAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& dir) {
  Run run;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = testing_support::StartQuiet(argv, env, dir);
  int status = 0;
  rusage ru{};
  const pid_t reaped = wait4(pid, &status, 0, &ru);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (reaped == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.minor_faults = ru.ru_minflt;
  return run;
}

// Page faults per figure, over the whole run (the times are on bench::Board()).
std::map<std::string, std::vector<double>>& Faults() {
  static std::map<std::string, std::vector<double>> faults;
  return faults;
}

const char kDoor[] = "vellomar, local logon";
const char kTrue[] = "/bin/true (no shell)";

// One timed start of `figure`'s program, kept on the board; false when it did not
// exit with 0.
bool StartOnce(const char* figure, const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& dir, double* seconds, long* faults) {
  const Run run = StartAndWait(argv, env, dir);
  if (run.status != 0) return false;
  bench::Note(figure, run.seconds);
  Faults()[figure].push_back(static_cast<double>(run.minor_faults));
  *seconds = run.seconds;
  *faults = run.minor_faults;
  return true;
}

const std::string& Bbs() {
  static const std::string dir = MakeBbs(5);
  return dir;
}

// The door binary: this build's, or $BENCH_DOOR (another link of it, to compare).
std::string DoorBinary() {
  const char* d = std::getenv("BENCH_DOOR");
  return d ? d : VELLOMAR_BINARY;
}

const std::vector<std::string> kDoorArgv{DoorBinary(), "1"};
const std::vector<std::string> kTrueArgv{"/bin/true"};
const std::vector<std::string> kTrueEnv{"PATH=/usr/bin:/bin"};
std::vector<std::string> DoorEnv() { return {"KOLTAN=" + Bbs(), "DOOR_CONSOLE=none", "PATH=/usr/bin:/bin"}; }

// The door; each run is followed by one of /bin/true, so that a machine busy for a
// while weighs on both figures of the board alike.
void BM_DoorLocalLogon(benchmark::State& state) {
  const std::vector<std::string> env = DoorEnv();
  if (StartAndWait(kDoorArgv, env, Bbs()).status != 0) {  // also warms the page cache
    state.SkipWithError("the door did not exit with 0");
    return;
  }
  double seconds = 0, true_seconds = 0;
  long faults = 0, true_faults = 0;
  for (auto _ : state) {
    if (!StartOnce(kDoor, kDoorArgv, env, Bbs(), &seconds, &faults) ||
        !StartOnce(kTrue, kTrueArgv, kTrueEnv, Bbs(), &true_seconds, &true_faults)) {
      state.SkipWithError("a program did not exit with 0");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["minor_faults"] = static_cast<double>(faults);
}

// /bin/true alone, the same way.
void BM_BinTrue(benchmark::State& state) {
  double seconds = 0;
  long faults = 0;
  for (auto _ : state) {
    if (!StartOnce(kTrue, kTrueArgv, kTrueEnv, Bbs(), &seconds, &faults)) {
      state.SkipWithError("/bin/true did not exit with 0");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["minor_faults"] = static_cast<double>(faults);
}

BENCHMARK(BM_DoorLocalLogon)->Iterations(kRuns)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinTrue)->Iterations(kRuns)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// min / median / max of each figure in ms, the door's median against /bin/true's,
// and the minor page faults of each.
void PrintStartUp() {
  double tmin, tmed, tmax, dmin, dmed, dmax;
  const bool has_true = bench::MinMedianMax(bench::Board()[kTrue], &tmin, &tmed, &tmax);
  const bool has_door = bench::MinMedianMax(bench::Board()[kDoor], &dmin, &dmed, &dmax);
  std::printf("\n%-26s %8s %8s %8s %10s %22s\n", "figure (ms per run)", "min", "median", "max", "x true",
              "page faults min/med/max");
  for (const char* f : {kTrue, kDoor}) {
    double mn, md, mx, fmin, fmed, fmax;
    if (!bench::MinMedianMax(bench::Board()[f], &mn, &md, &mx)) continue;
    bench::MinMedianMax(Faults()[f], &fmin, &fmed, &fmax);
    std::printf("%-26s %8.3f %8.3f %8.3f %10.2f %8.0f/%6.0f/%6.0f\n", f, mn * 1e3, md * 1e3, mx * 1e3,
                has_true ? md / tmed : 0.0, fmin, fmed, fmax);
  }
  if (has_true && has_door)
    std::printf("door start-up beyond /bin/true: %.3f ms (median)\n", (dmed - tmed) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintStartUp();
  return 0;
}
