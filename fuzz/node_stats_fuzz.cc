// The node statistics files BBS1.DAT, BBS2.DAT ... (350-byte records) from the
// fuzzer's bytes: up to eight files of any length, summed into the BBS totals
// under the report, which is then drawn with them.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_pc.h"
#include "toplist/colour_file.h"
#include "toplist/node_totals.h"
#include "toplist/report.h"
#include "toplist/top_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int files = in.ConsumeIntegralInRange<int>(0, 8);
  for (int n = 1; n <= 9; ++n) fuzz::RemoveFile("BBS" + std::to_string(n) + ".DAT");
  for (int n = 1; n <= files; ++n) {
    const size_t length = in.ConsumeBool() ? kNodeStatsSize : in.ConsumeIntegralInRange<size_t>(0, 2 * kNodeStatsSize);
    fuzz::PutFile("BBS" + std::to_string(n) + ".DAT", in.ConsumeBytesAsString(length));
  }
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    const BbsTotals totals = SumNodeStats(fuzz::BbsDir());
    WriteReport(ReportLines(TopTable{}, DefaultColourSlots(), files % 2 == 1, totals));
  });
  return 0;
}
