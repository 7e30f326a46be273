// The telnet filter (",telnet") over a memory wire: the caller's bytes (data,
// commands, negotiation, subnegotiation) arrive in pieces of the fuzzer's
// choosing while the door sends (whole texts, or a byte at a time into the room
// the wire offers) and the caller reads as much as it likes. The
// caller must get the door's bytes in order, every FFh doubled, with nothing
// between them but whole negotiation answers, and nothing may grow without bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/wires/memory_wire.h"
#include "platform/wires/wires.h"


namespace {

// What the caller's side shows of the door's data: negotiation (IAC and three
// bytes) taken out, IAC IAC back to one FFh. False when anything else follows an
// IAC, or an answer is cut short.
bool DoorData(const std::string& line, std::string* data) {
  for (size_t i = 0; i < line.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(line[i]);
    if (c != 0xFF) {
      *data += line[i];
      continue;
    }
    if (i + 1 >= line.size()) return false;
    const uint8_t command = static_cast<uint8_t>(line[i + 1]);
    if (command == 0xFF) {
      *data += line[++i];
    } else if (command >= 0xFB && command <= 0xFE) {
      if (i + 2 >= line.size()) return false;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto side = std::make_shared<pc::MemoryWire::Side>();
  std::string error;
  std::unique_ptr<pc::Wire> wire = pc::OpenTelnetWire(std::make_unique<pc::MemoryWire>(side), &error);
  if (!wire) std::abort();
  uint8_t buffer[300];
  std::string sent;  // what the wire took from the door
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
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
        const size_t taken = wire->Send(reinterpret_cast<const uint8_t*>(out.data()), out.size());
        if (taken > out.size()) std::abort();
        sent += out.substr(0, taken);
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
      case 6: {
        // A byte-at-a-time driver: each byte into the room the wire offers, else
        // a Send of its own, until the wire takes no more.
        const std::string out = in.ConsumeRandomLengthString(300);
        for (char c : out) {
          const uint8_t b = static_cast<uint8_t>(c);
          if (!wire->TryPut(b) && wire->Send(&b, 1) != 1) break;
          sent += c;
        }
        break;
      }
    }
    // Answers pile up only to a few kilobytes however the caller behaves.
    if (side->from_pc.size() > (1u << 20)) std::abort();
  }
  while (wire->Receive(buffer, sizeof buffer) > 0) {
  }
  side->accept_limit = SIZE_MAX;
  wire->Close();
  std::string seen;
  if (!DoorData(side->from_pc, &seen) || seen != sent) std::abort();
  return 0;
}
