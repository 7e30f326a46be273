// The sysop's terminal key decoder (TtyKeyInput): raw terminal bytes in bursts at
// moments of the fuzzer's choosing, with the terminal's common key sequences,
// then a long silence. Whatever comes, every held sequence is decided by then and
// the keyboard buffer keeps its limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "platform/terminal/tty_key_input.h"
#include "platform/terminal/tty_keys.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const std::vector<pc::KeySequence> sequences = [] {
    std::vector<pc::KeySequence> s = pc::CommonKeySequences();
    // A terminal description can name sequences that overlap the common ones.
    s.push_back({"\x1b[", 0x199});
    s.push_back({"\x1bO", 0x19A});
    return s;
  }();
  pc::TtyKeyInput input(sequences);
  std::deque<uint16_t> keys;
  uint64_t now = 0;
  while (in.remaining_bytes() > 0) {
    now += in.ConsumeIntegralInRange<uint64_t>(0, 60);
    if (in.ConsumeBool()) {
      input.Tick(now, &keys);
    } else {
      const std::string bytes = in.ConsumeRandomLengthString(32);
      input.Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, &keys);
    }
    if (keys.size() > pc::TtyKeyInput::kMaxBufferedKeys) std::abort();
    // The program takes keys now and then.
    if (in.ConsumeBool()) keys.clear();
    const uint64_t wake = input.WakeAtMs();
    if (wake != UINT64_MAX && wake > now + pc::TtyKeyInput::kSilenceMs) std::abort();
  }
  now += 1000;
  input.Tick(now, &keys);
  now += 1000;
  input.Tick(now, &keys);
  if (input.WakeAtMs() != UINT64_MAX) std::abort();  // nothing held after a silence
  return 0;
}
