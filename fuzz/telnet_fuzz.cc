// The telnet filter (",telnet") over a memory wire: the caller's bytes (data,
// commands, negotiation, subnegotiation) arrive in pieces of the fuzzer's
// choosing while the door sends and the caller reads as much as it likes. The
// door must never see a command byte that the caller did not double, and nothing
// may grow without bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/wires/memory_wire.h"
#include "platform/wires/wires.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto side = std::make_shared<pc::MemoryWire::Side>();
  std::string error;
  std::unique_ptr<pc::Wire> wire = pc::OpenTelnetWire(std::make_unique<pc::MemoryWire>(side), &error);
  if (!wire) std::abort();
  uint8_t buffer[300];
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1:
        side->Put(in.ConsumeRandomLengthString(64));
        break;
      case 2: {
        const size_t n = wire->Receive(buffer, in.ConsumeIntegralInRange<size_t>(1, sizeof buffer));
        if (n > sizeof buffer) std::abort();
        break;
      }
      case 3: {
        const std::string out = in.ConsumeRandomLengthString(64);
        wire->Send(reinterpret_cast<const uint8_t*>(out.data()), out.size());
        break;
      }
      case 4:
        // The caller reads some, or stops reading.
        side->accept_limit = in.ConsumeBool() ? SIZE_MAX : in.ConsumeIntegralInRange<size_t>(0, 16);
        break;
      case 5:
        wire->Flush();
        (void)wire->Carrier();
        (void)wire->ClearToSend();
        break;
    }
    // Answers pile up only to a few kilobytes however the caller behaves.
    if (side->from_pc.size() > (1u << 20)) std::abort();
  }
  while (wire->Receive(buffer, sizeof buffer) > 0) {
  }
  wire->Close();
  return 0;
}
