// Synchronet's user base from the fuzzer's bytes: they are user/user.tab (records
// of 1000 bytes, the last piece whatever is left), read in one pass as the top
// list reads it, ranked by the month's growth against a month file made on the
// first of two runs, then all time, and the report drawn with them. The first
// byte chooses the download ranking (bit 0) and whether the month file the
// second run finds is the rest of the input itself (bit 1): a damaged month file.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "toplist/base_ranking.h"
#include "toplist/colour_file.h"
#include "toplist/report.h"
#include "toplist/synchronet_base.h"
#include "toplist/user_tab.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool download = (data[0] & 1) != 0;
  const bool damaged_month = (data[0] & 2) != 0;
  const std::string tab(reinterpret_cast<const char*>(data + 1), size - 1);

  // Each record alone, as the reader takes it: a record either parses or says why.
  for (size_t at = 0; at + kUserTabRecord <= tab.size(); at += kUserTabRecord) {
    TabUser u;
    std::string why;
    if (!ParseUserTabRecord(reinterpret_cast<const uint8_t*>(tab.data() + at), &u, &why) && why.empty())
      __builtin_trap();
  }

  std::error_code ec;
  std::filesystem::create_directories(fuzz::BbsDir() + "/user", ec);
  std::filesystem::create_directories(fuzz::BbsDir() + "/ctrl", ec);
  fuzz::PutFile("user/user.tab", tab);
  fuzz::PutFile("ctrl/dsts.ini", "[Total]\n\tLogons = 12\n\tUploadB = 3.5M\n");
  fuzz::RemoveFile("VELLOMAR.MON");
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  UserBaseSetting s;
  s.kind = UserBaseKind::kSynchronet;
  s.dir = fuzz::BbsDir();
  s.ctrl_dir = fuzz::BbsDir() + "/ctrl";
  s.month_file = fuzz::BbsDir() + "/VELLOMAR.MON";
  for (int run = 0; run < 3; ++run) {
    s.all_time = run == 2;
    if (run == 1 && damaged_month) fuzz::PutFile("VELLOMAR.MON", tab);
    fuzz::ExitCodeOf([&] {
      BaseReading reading;
      UserBaseFault fault;
      if (!ReadSynchronetBase(s, pc::DateTime{2027, 1, 4, 10, 0, 0, 0}, download, MonthFileUse::kKeep, &reading,
                              &fault)) {
        if (fault.code == 0 || fault.what.empty()) __builtin_trap();  // a fault always says what
        FailUserBase(fault);
      }
      const BaseCounts& c = reading.counts;
      if (c.ranked + c.deleted + c.inactive + c.hidden != c.read) __builtin_trap();  // each user counted once
      for (size_t i = 1; i < kTopRanks; ++i)
        if (reading.ranking.keys[i] > reading.ranking.keys[i - 1]) __builtin_trap();  // best first, always
      WriteReport(ReportLines(reading.ranking.table, DefaultColourSlots(), download, ShownTotals(reading.totals)));
    });
  }
  return 0;
}
