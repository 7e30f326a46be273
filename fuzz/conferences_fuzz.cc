// The BBS's conference files from the fuzzer's bytes: CONFCFG.1 (the list of
// conferences, read by words for the directory and by columns for the name) and
// CONFDATA.1 in the conference's directory (its file directories), for a
// conference number of the fuzzer's choosing.
#include <fuzzer/FuzzedDataProvider.h>


#include <cstdlib>

#include "door/conferences.h"
#include "fuzz/fuzz_pc.h"
#include "platform/dos/process.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t conference = in.ConsumeIntegral<uint8_t>();
  const std::string list = in.ConsumeRandomLengthString(4096);
  // Drive F: is the BBS directory, so a list can name "F:\" as a conference's
  // directory (where CONFDATA.1 is).
  pc::SetEnv("DOOR_DRIVE_F", fuzz::BbsDir());
  fuzz::PutFile("CONFCFG.1", list);
  fuzz::PutFile("CONFDATA.1", in.ConsumeRemainingBytesAsString());
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    (void)ConferencePath(conference);
    const std::string name = ConferenceName(conference);
    if (name.size() > 20) std::abort();  // at most 20 characters
    (void)LastDirNumber(conference);
  });
  return 0;
}
