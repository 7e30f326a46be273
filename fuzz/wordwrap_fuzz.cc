// The line chat's replacement table, WORDWRAP.CFG, from the fuzzer's bytes, in
// use: a line chat on a remote node in which the caller types the rest of the
// input (text that the table's entries replace as it is typed, long lines that
// wrap), until the caller's bytes run out and the carrier drops.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "door/door_session.h"
#include "fuzz/fuzz_pc.h"
#include "supervision/chat.h"
#include "supervision/replacement_table.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  fuzz::PutFile("WORDWRAP.CFG", in.ConsumeRandomLengthString(2048));
  const uint8_t driver = in.ConsumeBool() ? 2 : 1;
  const std::string typed = in.ConsumeRemainingBytesAsString();
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  Door().Strings[10 - 1] = "@X0B";
  Door().Strings[11 - 1] = "@X0E";
  fuzz::RemoveFile("LOG1.TXT");
  // The table as the chat reads it: at most 25 entries, none with nothing to find.
  const std::vector<Replacement> table = LoadReplacementTable();
  if (table.size() > kReplacementLines) std::abort();
  for (const Replacement& r : table)
    if (r.find.empty()) std::abort();

  fuzz::CallerScript script(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
  script.Attach(&pc, fuzz::RemoteCaller(&pc, driver));
  const int code = fuzz::ExitCodeOf([] { LineChat(1); });
  if (code != 0) std::abort();  // the chat ends only with the lost carrier here
  return 0;
}
