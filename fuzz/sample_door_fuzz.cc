// One whole run of the sample door in process, with the caller's bytes from the
// fuzzer: start-up on a remote node (UART or FOSSIL driver), the welcome screen,
// the caller's name read and shown back, the yes/no question, the long text with
// its page pauses, and the menu, until the caller's bytes run out and the carrier
// drops (or the caller leaves with Q). The run ends with code 0 either way. The
// first byte chooses the driver (bit 0: UART, else FOSSIL), plain text instead of
// ANSI (bit 1) and a telnet connection (bit 2: the caller's bytes go through the
// telnet filter, negotiation and all).
#include <array>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_pc.h"
#include "platform/boot.h"
#include "platform/chips/com_ports.h"
#include "platform/wires/memory_wire.h"
#include "platform/wires/wires.h"
#include "sampledoor/sample_door.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool uart = data[0] & 1;
  fuzz::WriteRemoteBbs(uart, (data[0] & 2) ? "" : "ANS");
  fuzz::PutFile("DOORALL.PCB", "@X0FWELCOME SCREEN for @USERNAME@ @X0E@TIMELEFT@\r\n@PAUSE@done\r\n");
  fuzz::CallerScript script(data + 1, size - 1);
  fuzz::FuzzPc pc;
  auto caller = std::make_shared<pc::MemoryWire::Side>();
  std::array<pc::ComPort, 8> ports;
  for (int i = 0; i < 8; ++i) {
    ports[i].base = pc::StandardComBase(i + 1);
    ports[i].irq = pc::StandardComIrq(i + 1);
  }
  ports[0].wire = std::make_unique<pc::MemoryWire>(caller);
  if (data[0] & 4) {
    std::string error;
    ports[0].wire = pc::OpenTelnetWire(std::move(ports[0].wire), &error);
    if (!ports[0].wire) std::abort();
  }
  pc::InstallSerialHardware(pc.machine(), std::move(ports), /*fossil=*/true);
  script.Attach(&pc, caller);
  const int code = pc::RunProgram(pc.machine(), {"SAMPLEDOOR.EXE", "1"}, SampleDoorMain);
  // FUZZ_SHOW=1 prints what the caller was sent, for a look at one input.
  if (std::getenv("FUZZ_SHOW")) std::fwrite(caller->from_pc.data(), 1, caller->from_pc.size(), stderr);
  if (code != 0) std::abort();
  return 0;
}
