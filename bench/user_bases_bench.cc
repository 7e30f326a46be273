// Measures the whole top list (the vellomar binary, start to exit) ranking
// 100,000 users of each user base it reads, in one run: this BBS's USERS.DAT
// (the floor), an ENiGMA½ db directory (user.sqlite3 with nine properties per
// user, system.sqlite3 with 300,000 dated transfers, a third of them this month)
// and a Synchronet user.tab (with its month file, made by a first run), each by
// the month and all time. Prints each figure's median and its ratio to the floor.
//
//   cmake -S . -B build-bench -DVELLOMAR_BENCH=ON && cmake --build build-bench
//   build-bench/bench/user_bases_bench
//
// The bases go to $BENCH_DIR (default /tmp/vellomar-bench) and are kept for reuse.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_refs.h"
#include "door/bbs_config.h"
#include "door/record_bytes.h"
#include "door/user_record.h"
#include "tests/support/quiet_start.h"

using namespace vellomar;

namespace {

constexpr int kUsers = 100000;

std::string BenchDir() {
  const char* d = std::getenv("BENCH_DIR");
  return d ? d : "/tmp/vellomar-bench";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Handle(int i) { return "User" + std::to_string(i); }
std::string Place(int i) { return "Somewhere " + std::to_string(i % 97); }

// This BBS: CONFIG.1 (a local logon) and USERS.DAT.
std::string MakeKoltan() {
  const std::string dir = BenchDir() + "/bases-koltan";
  std::filesystem::create_directories(dir);
  BbsConfig cfg;
  PutText(cfg.b(), 174, 255, dir);
  PutText(cfg.b(), 723, 121, dir);
  cfg.bytes[5317] = 1;
  std::ofstream(dir + "/CONFIG.1", std::ios::binary).write(reinterpret_cast<const char*>(cfg.b()), BbsConfig::kSize);
  if (Exists(dir + "/USERS.DAT")) return dir;
  std::mt19937 rng(42);
  std::string all;
  all.reserve(static_cast<size_t>(kUsers) * UserRecord::kSize);
  UserRecord rec;
  for (int i = 0; i < kUsers; ++i) {
    rec.bytes.fill(0);
    PutText(rec.b(), 0, 30, Handle(i));
    PutText(rec.b(), 31, 30, Place(i));
    PutInt32(rec.b(), 215, static_cast<int32_t>(rng() % 5000));
    PutInt32(rec.b(), 291, static_cast<int32_t>(rng() % 2000000000));
    PutInt32(rec.b(), 295, static_cast<int32_t>(rng() % 500));
    PutInt32(rec.b(), 299, static_cast<int32_t>(rng() % 2000000000));
    PutInt32(rec.b(), 303, static_cast<int32_t>(rng() % 500));
    all.append(reinterpret_cast<const char*>(rec.b()), UserRecord::kSize);
  }
  std::ofstream(dir + "/USERS.DAT", std::ios::binary).write(all.data(), static_cast<std::streamsize>(all.size()));
  return dir;
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string Stamp(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+00:00", &tm);
  return buf;
}

// An ENiGMA db directory; its dated transfers are made around the time it is made.
std::string MakeEnigma() {
  const std::string dir = BenchDir() + "/bases-enigma";
  if (Exists(dir + "/system.sqlite3")) return dir;
  std::filesystem::create_directories(dir);
  std::mt19937 rng(43);
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/user.sqlite3").c_str(), &db);
  Exec(db, "PRAGMA journal_mode = WAL;"
           "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
           "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR,"
           " UNIQUE(user_id, prop_name));"
           "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name); BEGIN;");
  sqlite3_stmt *user = nullptr, *prop = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO user VALUES (?1, ?2)", -1, &user, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO user_property VALUES (?1, ?2, ?3)", -1, &prop, nullptr);
  const char* names[] = {"account_status", "location",       "login_count",  "ul_total_bytes", "ul_total_count",
                         "dl_total_bytes", "dl_total_count", "real_name",    "theme_id"};
  for (int i = 1; i <= kUsers; ++i) {
    sqlite3_bind_int(user, 1, i);
    const std::string h = Handle(i);
    sqlite3_bind_text(user, 2, h.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(user);
    sqlite3_reset(user);
    const std::string values[] = {i % 50 == 0 ? "1" : "2", Place(i), std::to_string(rng() % 5000),
                                  std::to_string(rng() % 20000000000ull), std::to_string(rng() % 500),
                                  std::to_string(rng() % 20000000000ull), std::to_string(rng() % 500),
                                  "Real " + h, "luciano_blocktronics"};
    for (int p = 0; p < 9; ++p) {
      sqlite3_bind_int(prop, 1, i);
      sqlite3_bind_text(prop, 2, names[p], -1, SQLITE_STATIC);
      sqlite3_bind_text(prop, 3, values[p].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(prop);
      sqlite3_reset(prop);
    }
  }
  sqlite3_finalize(user);
  sqlite3_finalize(prop);
  Exec(db, "COMMIT;");
  sqlite3_close(db);

  sqlite3_open((dir + "/system.sqlite3").c_str(), &db);
  Exec(db, "PRAGMA journal_mode = WAL;"
           "CREATE TABLE system_stat (stat_name VARCHAR PRIMARY KEY NOT NULL, stat_value VARCHAR NOT NULL);"
           "CREATE TABLE user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL, user_id INTEGER NOT"
           " NULL, session_id VARCHAR NOT NULL, log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL,"
           " UNIQUE(timestamp, user_id, session_id, log_name));"
           "INSERT INTO system_stat VALUES ('login_count', '123456'), ('ul_total_bytes', '99999999999'),"
           " ('ul_total_count', '54321'), ('dl_total_bytes', '88888888888'), ('dl_total_count', '65432'); BEGIN;");
  sqlite3_stmt* ev = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value)"
                     " VALUES (?1, ?2, ?3, ?4, ?5)", -1, &ev, nullptr);
  const std::time_t now = std::time(nullptr);
  const char* logs[] = {"ul_file_bytes", "ul_files", "dl_file_bytes", "dl_files"};
  for (int k = 0; k < 3 * kUsers; ++k) {
    // A third in the last few hours (this month), the rest over the year before.
    const std::time_t when = k % 3 == 0 ? now - static_cast<std::time_t>(rng() % 3600)
                                        : now - 86400 * (40 + static_cast<std::time_t>(rng() % 300));
    const std::string stamp = Stamp(when), session = "s" + std::to_string(k);
    const std::string value = std::to_string(k % 2 ? rng() % 100 : rng() % 100000000);
    sqlite3_bind_text(ev, 1, stamp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ev, 2, 1 + static_cast<int>(rng() % kUsers));
    sqlite3_bind_text(ev, 3, session.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ev, 4, logs[k % 4], -1, SQLITE_STATIC);
    sqlite3_bind_text(ev, 5, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ev);
    sqlite3_reset(ev);
  }
  sqlite3_finalize(ev);
  Exec(db, "COMMIT;");
  sqlite3_close(db);
  return dir;
}

// A Synchronet home: data/user/user.tab and ctrl/dsts.ini.
std::string MakeSynchronet() {
  const std::string dir = BenchDir() + "/bases-sbbs";
  const std::string tab = dir + "/data/user/user.tab";
  if (Exists(tab)) return dir;
  std::filesystem::create_directories(dir + "/data/user");
  std::filesystem::create_directories(dir + "/ctrl");
  std::ofstream(dir + "/ctrl/dsts.ini") << "[Total]\n\tLogons = 123456\n\tUploads = 54321\n\tUploadB = 99999999999\n"
                                           "\tDnloads = 65432\n\tDnloadB = 88888888888\n";
  std::mt19937 rng(44);
  std::string all;
  all.reserve(static_cast<size_t>(kUsers) * 1000);
  for (int i = 1; i <= kUsers; ++i) {
    std::vector<std::string> f(68);
    f[0] = std::to_string(i);
    f[1] = Handle(i);
    f[2] = "Real " + f[1];
    f[9] = Place(i);
    f[16] = i % 50 == 0 ? "1" : "0";
    f[30] = "20270101T120000-0000";
    f[32] = std::to_string(rng() % 5000);
    f[42] = std::to_string(rng() % 20000000000ull);
    f[43] = std::to_string(rng() % 500);
    f[44] = std::to_string(rng() % 20000000000ull);
    f[45] = std::to_string(rng() % 500);
    f[47] = "password";
    std::string line;
    for (const std::string& s : f) line += s + '\t';
    line.resize(999, '\t');
    all += line + '\n';
  }
  std::ofstream(tab, std::ios::binary).write(all.data(), static_cast<std::streamsize>(all.size()));
  return dir;
}

std::map<std::string, std::vector<double>> g_times;  // seconds per run, by figure

// One run of the door in `dir` with `env` (a local logon); false when it failed.
bool RunDoor(const std::string& dir, const std::vector<std::string>& env) {
  const pid_t pid = testing_support::StartQuiet({VELLOMAR_BINARY, "1"}, env, dir);
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const std::string& name, const std::string& dir,
             const std::vector<std::string>& env) {
  if (!RunDoor(dir, env)) {  // warms the cache; makes the month file
    state.SkipWithError("the door failed");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = RunDoor(dir, env);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
      state.SkipWithError("the door failed");
      return;
    }
    state.SetIterationTime(s);
    g_times[name].push_back(s);
  }
}

std::vector<std::string> ForeignEnv(const std::string& dir, const std::string& users, const char* rank) {
  std::ofstream(dir + "/DOOR32.SYS") << "0\r\n0\r\n0\r\nBench BBS\r\n1\r\nBench Caller\r\nBench\r\n50\r\n60\r\n1\r\n1\r\n";
  return {"DOOR_DROP=" + dir + "/DOOR32.SYS", "DOOR_CONSOLE=none", "TOPLIST_USERS=" + users,
          std::string("TOPLIST_RANK=") + rank, "TOPLIST_MONTH_FILE=" + dir + "/VELLOMAR.MON", "PATH=/usr/bin:/bin"};
}

void BM_UsersDat(benchmark::State& state) {
  const std::string dir = MakeKoltan();
  Measure(state, "USERS.DAT", dir, {"KOLTAN=" + dir, "DOOR_CONSOLE=none", "PATH=/usr/bin:/bin"});
}
void BM_EnigmaMonth(benchmark::State& state) {
  const std::string dir = MakeEnigma();
  Measure(state, "ENiGMA month", dir, ForeignEnv(dir, "enigma:" + dir, "month"));
}
void BM_EnigmaTotal(benchmark::State& state) {
  const std::string dir = MakeEnigma();
  Measure(state, "ENiGMA total", dir, ForeignEnv(dir, "enigma:" + dir, "total"));
}
void BM_SynchronetMonth(benchmark::State& state) {
  const std::string dir = MakeSynchronet();
  Measure(state, "Synchronet month", dir, ForeignEnv(dir, "synchronet:" + dir + "/data", "month"));
}
void BM_SynchronetTotal(benchmark::State& state) {
  const std::string dir = MakeSynchronet();
  Measure(state, "Synchronet total", dir, ForeignEnv(dir, "synchronet:" + dir + "/data", "total"));
}

BENCHMARK(BM_UsersDat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EnigmaMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EnigmaTotal)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SynchronetMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SynchronetTotal)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double floor = Median(g_times["USERS.DAT"]);
  std::printf("\n%d users, the whole door from start to exit (median of the runs):\n", kUsers);
  for (const auto& [name, times] : g_times) {
    const double m = Median(times);
    std::printf("  %-18s %8.1f ms   %5.2f x USERS.DAT\n", name.c_str(), m * 1000, floor > 0 ? m / floor : 0.0);
  }
  return 0;
}
