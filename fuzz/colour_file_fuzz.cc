// The top list's colour file VELLOMAR.INI from the fuzzer's bytes: the nine colour
// slots read from it and the report drawn with them (their texts go in front of
// every field, so whatever codes they hold are expanded on the caller's screen).
#include <cstdlib>

#include "fuzz/fuzz_pc.h"
#include "toplist/colour_file.h"
#include "toplist/node_totals.h"
#include "toplist/report.h"
#include "toplist/top_table.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PutFile("VELLOMAR.INI", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    ColourSlots slots = DefaultColourSlots();
    ReadColourFile(fuzz::DosPath("VELLOMAR.INI"), &slots);
    for (const std::string& s : slots)
      if (s.size() > 4) std::abort();  // the first 4 characters of a line
    TopTable table{};
    table[0] = TopEntry{"Zap", "Neutral Zone", 1234567, 12, 3};
    WriteReport(ReportLines(table, slots, size % 2 == 1, BbsTotals{100, 10, 20, 1000, 2000}));
  });
  return 0;
}
