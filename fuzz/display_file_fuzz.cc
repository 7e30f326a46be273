// A prepared screen of the BBS (NEWS.PCB: colour and MCI codes, page pauses) from
// the fuzzer's bytes, shown to a remote caller with paging on, expanded (the .PCB
// way) or sent unchanged; the caller answers the pauses with the rest of the input
// and hangs up when it runs out.
#include <fuzzer/FuzzedDataProvider.h>

#include "door/door_session.h"
#include "fuzz/fuzz_pc.h"
#include "output/file_display.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool raw = in.ConsumeBool();
  const uint8_t driver = in.ConsumeBool() ? 2 : 1;
  fuzz::PutFile("NEWS.PCB", in.ConsumeRandomLengthString(8192));
  const std::string typed = in.ConsumeRemainingBytesAsString();
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  fuzz::CallerScript script(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
  script.Attach(&pc, fuzz::RemoteCaller(&pc, driver));
  Door().PagingOn = true;
  fuzz::ExitCodeOf([&] {
    if (raw) DisplayFileRaw(fuzz::DosPath("NEWS"));
    else DisplayFile(fuzz::DosPath("NEWS"));
  });
  return 0;
}
