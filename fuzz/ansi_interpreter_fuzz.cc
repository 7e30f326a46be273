// The local ANSI interpreter (LocalWrite): what the caller is sent, shown on the
// sysop's screen. Any bytes must leave the cursor inside the text window.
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
  // A 25- or 50-row screen, some inputs on a smaller window (the status line's
  // two rows kept free).
  if (in.ConsumeBool()) pc::SetTextMode(3, true);
  const int rows = pc::ScreenRows();
  if (in.ConsumeBool()) pc::SetWindow(1, 1, 80, rows - 2);
  pc::GotoXY(in.ConsumeIntegralInRange<int>(1, 80), in.ConsumeIntegralInRange<int>(1, rows - 2));
  while (in.remaining_bytes() > 0) {
    LocalWrite(in.ConsumeRandomLengthString(512));
    // The cursor stays inside the text window (which "@CLS@" may put back).
    const int row = pc::Video().cursor_y + 1, column = pc::Video().cursor_x + 1;
    if (row < pc::WindowTop() || row > pc::WindowBottom() || column < 1 || column > 80) std::abort();
  }
  return 0;
}
