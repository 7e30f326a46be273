// The node statistics files BBS1.DAT, BBS2.DAT ... (350-byte records) from the
// fuzzer's bytes, summed into the BBS totals under the report, which is then
// drawn with them. The first byte gives the number of files (0 to 8); the rest of
// the input fills them in turn, 350 bytes each except the last one, which takes
// whatever is left (short, empty or long).
#include <algorithm>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "toplist/colour_file.h"
#include "toplist/node_totals.h"
#include "toplist/report.h"
#include "toplist/top_table.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int files = data[0] % 9;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  for (int n = 1; n <= 9; ++n) fuzz::RemoveFile("BBS" + std::to_string(n) + ".DAT");
  size_t at = 0;
  for (int n = 1; n <= files; ++n) {
    const size_t length = n < files ? kNodeStatsSize : std::string::npos;
    fuzz::PutFile("BBS" + std::to_string(n) + ".DAT", at < rest.size() ? rest.substr(at, length) : "");
    at += kNodeStatsSize;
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
