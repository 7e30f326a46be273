// Many nodes of one BBS at once: a door on every node, each with its own caller
// on a loopback TCP line, all reading the one USERS.DAT while the BBS rewrites it
// record by record. Shared by the many-node benchmark (bench/many_nodes.cc) and
// its smaller test (tests/e2e/many_nodes_test.cc).
//
// The user file is built so that a record put together from two reads shows in
// the report: the fifteen ranked users are the records that cross the 256 KiB
// marks of the file (record 262 holds byte 262144, record 524 byte 524288, ...),
// where any read buffer of a power-of-two size up to 256 KiB ends. Every field
// the report shows carries the record's version: handle and location "U0262v00017"
// (record 262, version 17), upload bytes 1e9 + 1e5 * record + version, files and
// calls the version. A report row whose fields disagree mixes two versions.
//
// The BBS rewrites each record whole with one pwrite. Linux does not make a read
// of a file atomic against a write of the same bytes by another process: a reader
// copying a record while the writer copies it can see half of each (measured on
// ext4: about one record in 17,000 read while a writer keeps rewriting the whole
// file; the ranked records, which all cross a page edge, come out torn there).
// That is not a fault of the door, which reads each record whole in one call, so
// the BBS here rewrites only while every door is stopped (SIGSTOP, and
// the stop seen by waitpid); a stopped process is never inside a read. The stops
// fall at any moment of a door's run, so a door that took one record in two
// reads takes its halves from two versions.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellomar {

namespace many_nodes {

constexpr int kUsers = 4000;
constexpr size_t kRecordSize = 1000;
constexpr int kRanked = 15;
constexpr int kSweep = 64;  // ordinary records rewritten per round, in file order

// The ranked records, best first: the record holding byte 262144 * k of the file,
// k = 15 down to 1.
std::vector<int> RankedRecords();

bool IsRanked(int record);

std::string VersionText(int record, int version);

int32_t RankedUpBytes(int record, int version);

// Record `record` of USERS.DAT at `version`, its fields where the BBS keeps them.
std::vector<uint8_t> UserBytes(int record, int version);

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

std::string ReadAll(const std::string& path);

// CONFIG.<node> and KOLDOOR.<node>: the node's UART on COM1 at 38400 8N1, every
// directory `dir`; an ANSI caller "Caller <node>" with capture on.
void WriteNodeFiles(const std::string& dir, int node);

void WriteUsers(const std::string& path);

// What one node's caller received, as text lines: colour sequences removed,
// split at the UART driver's line end LF CR.
std::vector<std::string> PlainLines(const std::string& stream, const std::string& line_end);

int64_t Digits(const std::string& s);

// The problems of one report (22 lines): every ranking row must be one version
// of the ranked record of its place. Empty when the report is consistent.
std::vector<std::string> CheckReport(const std::vector<std::string>& lines);

struct NodeResult {
  int node = 0;
  pid_t pid = -1;
  int exit_code = -1;   // -1: did not exit normally
  long max_rss_kb = 0;  // the door's peak resident memory
  std::string received;  // every byte its caller received
};

struct RunResult {
  double wall_seconds = 0;
  long peak_rss_sum_kb = 0;  // the largest sum of the doors' resident memory seen at one moment
  long peak_pss_sum_kb = 0;  // the same with shared pages divided among their users (Pss)
  long max_rss_sum_kb = 0;   // the sum of every door's own peak
  long max_rss_max_kb = 0;   // the largest door's peak
  int rounds = 0;            // rewrites of the ranked records (the BBS's rounds)
  int64_t records_written = 0;
  bool timed_out = false;
  std::vector<NodeResult> nodes;
};

// Runs doors on nodes 1..`nodes` in `dir` (made afresh) at once, each with its own
// caller, while the BBS rewrites USERS.DAT; returns when every door has ended and
// every caller has read its line to the end, or after `timeout_s`.
//
// With `stop_doors` false the BBS rewrites without stopping anyone, as fast as it
// can: what Linux itself lets a reader see of a record being written.
RunResult Run(const std::string& door_binary, const std::string& dir, int nodes, double timeout_s = 60,
              bool stop_doors = true);

// The problems of node `node` after a run: its exit code, its caller's report,
// its capture (KOLCAP.<node>: the same report without codes), and no node file or
// log (a quiet close after the report writes neither). Empty when all is well.
std::vector<std::string> CheckNode(const std::string& dir, const NodeResult& r);

}  // namespace many_nodes

}  // namespace vellomar
