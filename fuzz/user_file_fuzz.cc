// The BBS user file USERS.DAT (1000-byte records, a trailing piece of any length)
// from the fuzzer's bytes: the pass over it for both rankings, the table kept in
// order, and the report drawn from it (the handles and locations are other users'
// texts, shown with only their colour codes acting).
#include <cstdlib>

#include "fuzz/fuzz_pc.h"
#include "toplist/colour_file.h"
#include "toplist/node_totals.h"
#include "toplist/report.h"
#include "toplist/top_table.h"
#include "toplist/user_scan.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PutFile("USERS.DAT", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    for (bool download : {false, true}) {
      TopTable table{};
      ScanUsers(fuzz::DosPath("USERS.DAT"), download, &table);
      for (int p = 0; p < kTopRanks; ++p) {
        if (table[p].handle.size() > 30 || table[p].location.size() > 30) std::abort();
        if (p > 0 && table[p].bytes > table[p - 1].bytes) std::abort();  // best first
      }
      WriteReport(ReportLines(table, DefaultColourSlots(), download, BbsTotals{}));
    }
  });
  return 0;
}
