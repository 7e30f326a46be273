// The BBS totals under the report: calls, files and bytes summed over the node
// statistics files BBS1.DAT, BBS2.DAT ... in the BBS data directory.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

struct BbsTotals {
  int32_t calls = 0;
  int32_t up_files = 0;
  int32_t down_files = 0;
  int32_t up_bytes = 0;
  int32_t down_bytes = 0;
};

// The node statistics record: 350 bytes; the fields the totals use.
constexpr size_t kNodeStatsSize = 350;
constexpr size_t kStatCalls = 286;
constexpr size_t kStatUpFiles = 290;
constexpr size_t kStatDownFiles = 294;
constexpr size_t kStatUpBytes = 298;
constexpr size_t kStatDownBytes = 302;

// Sums the first record of `data_dir`\BBS<n>.DAT for n = 1, 2, ... up to the first
// number without a file (none for node 1: all zeros), at most 255 files (the node
// number is counted in 8 bits). The sums wrap around modulo 2^32. A file that
// exists but cannot be opened, read (shorter than one record) or closed is fatal.
BbsTotals SumNodeStats(const std::string& data_dir);

}  // namespace vellomar
