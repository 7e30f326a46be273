// The node's events file EVENTS.1 from the fuzzer's bytes: the choice of the next
// event after a clock time (sometimes a time of the fuzzer's own, which may be no
// clock time at all), the event made from the chosen line, its distance from now,
// and the event carried out on a local logon (beeps that the sysop's key stops,
// a file shown to the caller, a forced logoff mark).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "door/door_session.h"
#include "fuzz/fuzz_pc.h"
#include "output/text_utils.h"
#include "supervision/event_file.h"
#include "supervision/event_schedule.h"

using namespace vellomar;

namespace {

std::string ClockText(FuzzedDataProvider* in) {
  if (in->ConsumeBool()) return in->ConsumeRandomLengthString(10);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", in->ConsumeIntegralInRange<int>(0, 23),
                in->ConsumeIntegralInRange<int>(0, 59), in->ConsumeIntegralInRange<int>(0, 59));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string from = ClockText(&in);
  const std::string last = ClockText(&in).substr(0, 5);
  fuzz::PutFile("EVENTS.1", in.ConsumeRemainingBytesAsString());
  fuzz::FuzzPc pc;
  pc.console->sysop_answers = true;
  fuzz::LocalLogon();
  fuzz::ExitCodeOf([&] {
    const std::optional<std::string> line = ChooseEventLine(fuzz::DosPath("EVENTS.1"), from, last);
    if (line) {
      if (!IsEventTime(WordAt(*line, 1))) std::abort();  // only lines with a time are chosen
      const int32_t distance = EventDistance(from, WordAt(*line, 1));
      if (distance > 86340) std::abort();
      EventSlot slot;
      ParseEventLine(*line, &slot);
      if (slot.argument.size() > 30) std::abort();
    }
    Door().LastEvent.time = last;
    FindNextEventAfter(from);
    (void)EventMomentAfter(ClockMinutes(), Door().NextEvent.time);
    RunEvent();
  });
  return 0;
}
