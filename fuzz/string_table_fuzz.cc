// The BBS's string table STRS1.1 from the fuzzer's bytes, of any length: loaded
// as at start-up, then every entry fetched and shown through the output path the
// prompts use (the entries hold colour and MCI codes).
#include <cstdlib>

#include "door/door_session.h"
#include "door/string_table.h"
#include "fuzz/fuzz_pc.h"
#include "output/output_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Record by record: the fuzzer's bytes fill the first records in turn.
  fuzz::PutFile("STRS1.1", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    const int result = LoadStringTable();
    if (result != 0 && result != 1) std::abort();  // a short table of 150 or more records
    for (int16_t k = 0; k <= 201; ++k) {
      const std::string entry = GetString(k);
      if (k >= 1 && k <= 200 && entry.size() > 255) std::abort();
      if (k >= 1 && k <= 200 && !entry.empty()) Print(entry);
    }
  });
  return 0;
}
