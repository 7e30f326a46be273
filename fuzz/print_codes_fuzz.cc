// The sysop's own writer (LocalPrintCodes): "@X" colour codes and "@CLS@" straight
// onto the local screen, as the status line and the file viewer use it, on a
// window of the fuzzer's choosing. The ANSI interpreter's colours stay as they
// were.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "console/local_console.h"
#include "fuzz/fuzz_pc.h"
#include "platform/bios/video.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  fuzz::FuzzPc pc;
  fuzz::LocalLogon();
  const int top = in.ConsumeIntegralInRange<int>(1, 25);
  const int bottom = in.ConsumeIntegralInRange<int>(top, 25);
  pc::SetWindow(1, top, 80, bottom);
  while (in.remaining_bytes() > 0) {
    LocalPrintCodes(in.ConsumeRandomLengthString(300));
    // The cursor stays inside the text window (which "@CLS@" may put back).
    const int row = pc::Video().cursor_y + 1, column = pc::Video().cursor_x + 1;
    if (row < pc::WindowTop() || row > pc::WindowBottom() || column < 1 || column > 80) std::abort();
  }
  return 0;
}
