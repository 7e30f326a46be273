// The conference order file of the caller's access group (<NfoDir>\A1.NFO) from
// the fuzzer's bytes: the position of a conference in it, for CONFNUM by position,
// also through the code expander as the caller's screen asks for it.
#include <fuzzer/FuzzedDataProvider.h>

#include "door/door_session.h"
#include "fuzz/fuzz_pc.h"
#include "output/code_expander.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t conference = in.ConsumeIntegral<uint8_t>();
  fuzz::PutFile("A1.NFO", in.ConsumeRemainingBytesAsString());
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    (void)ConferenceOrdinal(conference);
    Config().bytes[1556] = 1;  // ConfNumByPosition
    PutInt32(Caller().b(), 206, conference);
    (void)ExpandCodes("@CONFNUM@ @CONFNUM:5@", ExpandPass::kLive);
  });
  return 0;
}
