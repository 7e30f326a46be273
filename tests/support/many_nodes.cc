/*
 * Runs many doors at once against one USERS.DAT that is being rewritten, then checks that no
 * report mixes two versions of a record. Run writes the files, opens a loopback line per node and
 * starts the doors; a second thread plays the BBS, rewriting records and reaping doors, while the
 * calling thread collects what each door sends. Each record carries its version in several fields,
 * so CheckReport can spot a row put together from two writes. The two threads fill different
 * members of the same NodeResult entries, and totals are taken only after the join. CheckNode
 * reads files in the run's directory, so it has to come before the next Run there.
 */
#include "tests/support/many_nodes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/quiet_start.h"
#include "door/record_bytes.h"

namespace vellomar {

namespace many_nodes {

namespace {

// A listening loopback socket for one node's caller.
struct CallerLine {
  int listen_fd = -1;
  int fd = -1;  // the accepted connection
  int port = 0;
  bool done = false;  // the door closed the line
};

// A field in kB of a /proc/<pid> file ("status" VmRSS:, "smaps_rollup" Pss:); 0
// when it cannot be read.

long ProcKb(pid_t pid, const char* file, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
  std::string key;
  // Takes the first word of each line as the key and drops the rest when it differs. For "VmRSS:
  // 5120 kB" it returns 5120 and leaves the unit unread.
  while (f >> key) {
    if (key == field) {
      long kb = 0;
      f >> kb;
      return kb;
    }
    std::string rest;
    std::getline(f, rest);
  }
  return 0;
}

}  // namespace

// Picks the records that contain byte offsets k * 262144 of the file, highest k first.
// RankedUpBytes grows with the record number, so this is also the order in which the report must
// list them.
std::vector<int> RankedRecords() {
  std::vector<int> r;
  for (int k = kRanked; k >= 1; --k) r.push_back(static_cast<int>(262144LL * k / static_cast<int64_t>(kRecordSize)));
  return r;
}

bool IsRanked(int record) {
  for (int r : RankedRecords())
    if (r == record) return true;
  return false;
}

// Gives U0012v00345 for record 12 at version 345. CheckReport scans it back with widths of four
// and five digits, so records must stay below 10000 and versions below 100000.
std::string VersionText(int record, int version) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U%04dv%05d", record, version);
  return buf;
}

// Record 12 at version 345 gives 1001200345. A version below 100000 never reaches the next
// record's range, so rewriting cannot change the ranking. The sum fits 32 bits up to record 11473.
int32_t RankedUpBytes(int record, int version) { return 1000000000 + 100000 * record + version; }

// Record `record` of USERS.DAT at `version`, its fields where the BBS keeps them.
std::vector<uint8_t> UserBytes(int record, int version) {
  std::vector<uint8_t> rec(kRecordSize, 0);
  const std::string text = VersionText(record, version);
  PutText(rec.data(), 0, 30, text);   // Handle
  PutText(rec.data(), 31, 30, text);  // Location
  PutInt32(rec.data(), 215, version);  // Calls
  // Unranked records hold the bare version here, far below the billion of a ranked one, so they
  // cannot enter the top places however often they are rewritten.
  PutInt32(rec.data(), 291, IsRanked(record) ? RankedUpBytes(record, version) : version);  // MonthUpBytes
  PutInt32(rec.data(), 295, version);  // MonthUpFiles
  return rec;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteNodeFiles(const std::string& dir, int node) {
  // Bytes not set below stay zero. The numbers are byte offsets into fixed layouts, so a shifted
  // offset would put a value into another field without any error here.
  std::vector<uint8_t> cfg(10000, 0);
  PutText(cfg.data(), 0, 30, "Many Nodes BBS");
  PutText(cfg.data(), 113, 60, dir);   // SystemDir
  PutText(cfg.data(), 174, 255, dir);  // DataDir
  PutText(cfg.data(), 723, 121, dir);  // LogDir
  cfg[856] = 2;                        // CommDriver: UART
  cfg[857] = 1;                        // COM1
  PutInt32(cfg.data(), 858, 38400);
  cfg[862] = 'N';
  cfg[863] = 8;
  cfg[864] = 1;
  cfg[5317] = 1;  // 25 lines
  WriteAll(dir + "/CONFIG." + std::to_string(node), cfg);

  std::vector<uint8_t> drop(1453, 0);
  PutText(drop.data(), 0, 30, "Caller " + std::to_string(node));
  drop[210] = 24;                         // PageLength
  PutInt32(drop.data(), 368, 3600);       // TimeLeft
  drop[757] = 1;                          // CaptureOn
  PutText(drop.data(), 761, 3, "ANS");    // Graphics
  // The node number has a single byte here, so 255 is the highest it can hold.
  drop[1118] = static_cast<uint8_t>(node);  // DropNode
  WriteAll(dir + "/KOLDOOR." + std::to_string(node), drop);
}

void WriteUsers(const std::string& path) {
  std::vector<uint8_t> all;
  all.reserve(kUsers * kRecordSize);
  // Everything starts at version 0, so a door that reads before the first rewrite still finds
  // records whose fields agree.
  for (int i = 0; i < kUsers; ++i) {
    std::vector<uint8_t> rec = UserBytes(i, 0);
    all.insert(all.end(), rec.begin(), rec.end());
  }
  WriteAll(path, all);
}

std::vector<std::string> PlainLines(const std::string& stream, const std::string& line_end) {
  std::string plain;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == '\x1b' && i + 1 < stream.size() && stream[i + 1] == '[') {
      // The bracket itself lies between @ and ~, so it has to be stepped over before looking for
      // the final byte. The loop's own increment then skips that final byte.
      i += 2;
      while (i < stream.size() && !(stream[i] >= '@' && stream[i] <= '~')) ++i;
      continue;
    }
    plain += stream[i];
  }
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = plain.find(line_end, from)) != std::string::npos; from = at + line_end.size())
    lines.push_back(plain.substr(from, at - from));
  // Text after the last line end counts as a line, but a stream that finishes with a line end adds
  // no empty one. Empty lines in between are kept, which matters for the line count.
  if (from < plain.size()) lines.push_back(plain.substr(from));
  return lines;
}

int64_t Digits(const std::string& s) {
  int64_t v = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      any = true;
    } else if (c != '.' && c != ' ') {
      return -1;
    }
  }
  return any ? v : -1;
}

std::vector<std::string> CheckReport(const std::vector<std::string>& lines) {
  std::vector<std::string> problems;
  if (lines.size() != 22) {
    problems.push_back("report of " + std::to_string(lines.size()) + " lines");
    return problems;
  }
  const std::vector<int> ranked = RankedRecords();
  for (int place = 0; place < kRanked; ++place) {
    // The ranked rows start at the fourth line, below three lines of heading. The length is
    // checked before the fixed columns are cut out, since substr throws when its start lies past
    // the end.
    const std::string& row = lines[static_cast<size_t>(3 + place)];
    const std::string where = "place " + std::to_string(place + 1) + ": \"" + row + "\"";
    if (row.size() != 79) {
      problems.push_back(where + " is not 79 characters");
      continue;
    }
    int record = -1, version = -1, loc_record = -1, loc_version = -1;
    std::string handle = row.substr(6, 14), location = row.substr(21, 24);
    if (std::sscanf(handle.c_str(), "U%4dv%5d", &record, &version) != 2 ||
        std::sscanf(location.c_str(), "U%4dv%5d", &loc_record, &loc_version) != 2) {
      problems.push_back(where + ": handle or location unreadable");
      continue;
    }
    const int64_t bytes = Digits(row.substr(48, 13)), files = Digits(row.substr(63, 6)), calls = Digits(row.substr(71, 6));
    if (record != ranked[static_cast<size_t>(place)]) problems.push_back(where + ": not record " + std::to_string(ranked[static_cast<size_t>(place)]));
    // The handle's version is the reference for the whole row. A handle of U0012v00003 beside 4
    // calls means the door joined two versions of the record, even if each field alone looks
    // right.
    if (loc_record != record || loc_version != version || bytes != RankedUpBytes(record, version) || files != version ||
        calls != version)
      problems.push_back(where + ": fields of two versions");
  }
  return problems;
}


RunResult Run(const std::string& door_binary, const std::string& dir, int nodes, double timeout_s,
              bool stop_doors) {
  RunResult result;
  // Whatever was in dir is deleted, so it must be a directory of the test's own.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string users_path = dir + "/USERS.DAT";
  WriteUsers(users_path);
  std::vector<CallerLine> lines(static_cast<size_t>(nodes));
  for (int n = 1; n <= nodes; ++n) {
    WriteNodeFiles(dir, n);
    CallerLine& l = lines[static_cast<size_t>(n - 1)];
    l.listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one, which getsockname reads back
    // for the door's environment. Listening before any door starts lets a door connect before the
    // accept loop below is running.
    bind(l.listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(l.listen_fd, 1);
    socklen_t len = sizeof a;
    getsockname(l.listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    l.port = ntohs(a.sin_port);
  }
  const int users_fd = open(users_path.c_str(), O_WRONLY | O_CLOEXEC);

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration<double>(timeout_s);
  // Sized once before the doors start: the BBS thread keeps pointers to these entries, and a later
  // resize could move them.
  result.nodes.resize(static_cast<size_t>(nodes));
  for (int n = 1; n <= nodes; ++n) {
    NodeResult& r = result.nodes[static_cast<size_t>(n - 1)];
    r.node = n;
    const std::vector<std::string> env = {"KOLTAN=" + dir, "DOOR_CONSOLE=none", "PATH=/usr/bin:/bin",
                                          "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(lines[static_cast<size_t>(n - 1)].port)};
    r.pid = testing_support::StartQuiet({door_binary, std::to_string(n)}, env, dir);
  }

  // The BBS: rounds of rewrites while every door still running is stopped, until
  // all have ended; it also reaps the doors and takes their peak memory.
  std::atomic<bool> all_ended{false};
  std::thread bbs([&] {
    std::map<pid_t, NodeResult*> running;
    for (NodeResult& r : result.nodes)
      if (r.pid > 0) running[r.pid] = &r;
    int sweep = 0;
    for (int round = 1; !running.empty(); ++round) {
      // Past the deadline the doors are killed but not dropped; the wait below still reaps them,
      // so the loop ends in the usual way.
      if (std::chrono::steady_clock::now() > deadline) {
        result.timed_out = true;
        for (auto& [pid, r] : running) kill(pid, SIGKILL);
      }
      if (stop_doors)
        for (auto& [pid, r] : running) kill(pid, SIGSTOP);
      std::vector<pid_t> stopped;
      for (auto it = running.begin(); it != running.end();) {
        int status = 0;
        rusage ru{};
        // A signal takes effect some time after kill returns, so with stop_doors this blocks until
        // the door has really stopped or ended, and no record is rewritten under a running door.
        // Otherwise it only looks, and the list named stopped then holds doors that are still
        // running.
        pid_t got = wait4(it->first, &status, stop_doors ? WUNTRACED : WNOHANG, &ru);
        if (got == 0 || (got == it->first && WIFSTOPPED(status))) {
          stopped.push_back(it->first);
          ++it;
          continue;
        }
        if (got == it->first) {
          it->second->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          it->second->max_rss_kb = ru.ru_maxrss;
        }
        // A wait4 that fails also drops the door, without setting its exit code, so the loop
        // cannot wait on it for ever.
        it = running.erase(it);
      }
      // Samples rounds 1, 5, 9 and so on with stop_doors, else 1, 257, 513. Rss counts a shared
      // page in full for each door, while Pss splits it among its users, so the Pss sum is nearer
      // to the memory really taken.
      if (round % (stop_doors ? 4 : 256) == 1) {
        long rss = 0, pss = 0;
        for (pid_t pid : stopped) {
          rss += ProcKb(pid, "status", "VmRSS:");
          pss += ProcKb(pid, "smaps_rollup", "Pss:");
        }
        result.peak_rss_sum_kb = std::max(result.peak_rss_sum_kb, rss);
        result.peak_pss_sum_kb = std::max(result.peak_pss_sum_kb, pss);
      }
      // Version `round`: the ranked records, then the next stretch of the others.
      for (int record : RankedRecords()) {
        // The remainder keeps the version within the five digits of VersionText and below the step
        // between two records in RankedUpBytes.
        std::vector<uint8_t> rec = UserBytes(record, round % 100000);
        pwrite(users_fd, rec.data(), rec.size(), static_cast<off_t>(record) * static_cast<off_t>(kRecordSize));
        ++result.records_written;
      }
      // The sweep position carries over from round to round and wraps at kUsers, so the whole file
      // is covered in time. Ranked records use up a step but are skipped, having been written just
      // above.
      for (int k = 0; k < kSweep; ++k, sweep = (sweep + 1) % kUsers) {
        if (IsRanked(sweep)) continue;
        std::vector<uint8_t> rec = UserBytes(sweep, round % 100000);
        pwrite(users_fd, rec.data(), rec.size(), static_cast<off_t>(sweep) * static_cast<off_t>(kRecordSize));
        ++result.records_written;
      }
      result.rounds = round;
      if (!stop_doors) continue;
      // Only doors not yet reaped are in this list, so no signal goes to a process id the system
      // may have given out again.
      for (pid_t pid : stopped) kill(pid, SIGCONT);
      // Let the doors run a little between two rounds.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    all_ended = true;
  });

  // The callers: accept each door's line and read it until the door closes it.
  std::vector<pollfd> fds;
  std::vector<size_t> which;
  char buf[65536];
  for (;;) {
    fds.clear();
    which.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
      CallerLine& l = lines[i];
      if (l.done) continue;
      // A line is polled on its listening socket until the door connects, and on the connection
      // after that. The which list maps a poll entry back to its line, as finished lines leave
      // gaps.
      fds.push_back(pollfd{l.fd >= 0 ? l.fd : l.listen_fd, POLLIN, 0});
      which.push_back(i);
    }
    if (fds.empty()) break;
    if (all_ended && std::chrono::steady_clock::now() > deadline) break;
    // A door that ended without calling leaves its line unanswered: done once all
    // doors have ended and nothing more comes.
    int ready = poll(fds.data(), fds.size(), 20);
    if (ready == 0 && all_ended) {
      bool any_connected = false;
      for (size_t i : which) any_connected |= lines[i].fd >= 0;
      if (!any_connected) break;
    }
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      CallerLine& l = lines[which[k]];
      if (l.fd < 0) {
        l.fd = accept4(l.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Nothing is read yet, since poll reported on the listening socket; the next pass polls
        // the new connection. A failed accept leaves fd at -1 and is tried again.
        continue;
      }
      ssize_t n = read(l.fd, buf, sizeof buf);
      if (n > 0) {
        result.nodes[which[k]].received.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(l.fd);
        l.fd = -1;
        l.done = true;
      }
    }
  }
  // Lines can all close before the last door is reaped. Exit codes and peak memory are complete
  // only after this join.
  bbs.join();
  result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (CallerLine& l : lines) {
    if (l.fd >= 0) close(l.fd);
    close(l.listen_fd);
  }
  close(users_fd);
  for (const NodeResult& r : result.nodes) {
    // Adds up each door's own peak, which the doors may have reached at different times, unlike
    // the sampled sums that take all doors in one round.
    result.max_rss_sum_kb += r.max_rss_kb;
    result.max_rss_max_kb = std::max(result.max_rss_max_kb, r.max_rss_kb);
  }
  return result;
}

// An empty result means the node passed. The caller's stream ends its lines with LF CR and the
// capture file with CR LF, so each is split by its own ending before rows are compared.
std::vector<std::string> CheckNode(const std::string& dir, const NodeResult& r) {
  std::vector<std::string> problems;
  const std::string node = std::to_string(r.node);
  if (r.exit_code != 0) problems.push_back("exit code " + std::to_string(r.exit_code));
  const std::vector<std::string> report = PlainLines(r.received, "\n\r");
  for (const std::string& p : CheckReport(report)) problems.push_back("caller: " + p);
  const std::string capture_path = dir + "/KOLCAP." + node;
  if (!std::filesystem::exists(capture_path)) {
    problems.push_back("no KOLCAP." + node);
  } else {
    // The capture keeps at most 79 characters of each line's text (the first line
    // loses some to its screen-clear code), so the rows are compared, not the frame.
    const std::vector<std::string> captured = PlainLines(ReadAll(capture_path), "\r\n");
    // Both sides need 22 lines before any row is indexed, so a short capture is reported as a
    // mismatch instead of being read past its end.
    bool same_rows = captured.size() == report.size() && report.size() == 22;
    for (size_t i = 3; same_rows && i < 3 + kRanked; ++i) same_rows = captured[i] == report[i];
    if (!same_rows) problems.push_back("KOLCAP." + node + " does not hold the rows its caller received");
  }
  for (const std::string& name : {"NODE." + node, "LOG" + node + ".TXT"})
    if (std::filesystem::exists(dir + "/" + name)) problems.push_back(name + " written by a quiet close");
  return problems;
}

}  // namespace many_nodes

}  // namespace vellomar
