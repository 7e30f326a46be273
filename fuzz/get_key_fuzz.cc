// GetKey's handling of what a remote caller types: cursor sequences after an Esc,
// a lone Esc, an Esc cut short by a pause or by the hang-up, on a FOSSIL or UART
// node with the caller on a memory wire. The door keeps reading keys until the
// caller's bytes run out and the carrier drops, and must then end the call.
#include <cstdlib>

#include "console/key_readers.h"
#include "door/door_session.h"
#include "fuzz/fuzz_pc.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  const uint8_t driver = (data[0] & 1) ? 2 : 1;  // UART or FOSSIL
  fuzz::CallerScript script(data + 1, size - 1);
  script.Attach(&pc, fuzz::RemoteCaller(&pc, driver));
  // Each key costs at least one byte of the caller's, so a run takes no more keys
  // than bytes were sent, a few for the arrows a byte can make, and the end.
  const size_t most = 4 * size + 16;
  size_t keys = 0;
  const int code = fuzz::ExitCodeOf([&] {
    for (;;) {
      GetKey();
      if (++keys > most) std::abort();  // the door reads keys no one typed
    }
  });
  if (code != 0) std::abort();  // a lost carrier ends the call with code 0
  return 0;
}
