/*
 * Adds up the counters of the node files into one set of totals, opening, reading and closing one
 * file per round. The scan relies on the files being numbered without a gap: with BBS1, BBS2 and
 * BBS4 present it sums two.
 */
#include "toplist/node_totals.h"

#include <array>

#include "door/fatal_error.h"
#include "door/record_bytes.h"
#include "platform/dos/dos.h"
#include "platform/dos/record_file.h"
#include "toplist/dos_entry.h"

namespace vellomar {

namespace {

// Adds in 32 bits, wrapping around as the BBS's counters do.
void Add(int32_t* total, int32_t value) {
  *total = static_cast<int32_t>(static_cast<uint32_t>(*total) + static_cast<uint32_t>(value));
}

}  // namespace

BbsTotals SumNodeStats(const std::string& data_dir) {
  BbsTotals totals;
  std::array<uint8_t, kNodeStatsSize> rec{};
  uint8_t node = 1;  // counted in 8 bits: after 255 it wraps to 0 and the scan ends
  do {
    const std::string path = data_dir + "\\BBS" + std::to_string(node) + ".DAT";
    // Tested before the open, so that a missing file ends the scan, while a failing open of one
    // that exists goes to FatalIoError.
    if (!DosEntryExists(path)) break;
    pc::RecordFile file;
    int r = file.Open(path, kNodeStatsSize);
    if (r != pc::kDosOk) FatalIoError(r, path, "opening");
    r = file.Read(rec.data());
    if (r != pc::kDosOk) FatalIoError(r, path, "reading");
    r = file.Close();
    if (r != pc::kDosOk) FatalIoError(r, path, "closing");
    // Each sum wraps by itself: 2147483647 plus 1 gives -2147483648.
    Add(&totals.calls, GetInt32(rec.data(), kStatCalls));
    Add(&totals.up_files, GetInt32(rec.data(), kStatUpFiles));
    Add(&totals.down_files, GetInt32(rec.data(), kStatDownFiles));
    Add(&totals.up_bytes, GetInt32(rec.data(), kStatUpBytes));
    Add(&totals.down_bytes, GetInt32(rec.data(), kStatDownBytes));
    ++node;
  } while (node != 0);
  return totals;
}

}  // namespace vellomar
