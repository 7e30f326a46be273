// A door on COM1 for the benchmarks: the emulated PC attached to a wire setting,
// a remote node (38400, 8N1) through the chosen driver, an ANSI caller, and the
// port open — ready for PrintLine.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "platform/chips/com_ports.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/bios/video.h"
#include "platform/terminal/console_none.h"

namespace vellomar {

namespace bench {

// `driver` 1 FOSSIL, 2 UART, 0 a local node (the same door with no caller: what
// the door's own work costs without the line); `com1` a wire setting such as "tcp:127.0.0.1:2323".
// Returns null with *error set when the wire cannot be attached. The machine is
// installed; the caller prints, then calls CommClose() and Shutdown().
// `console`: the local console (default the `none` one); `page_length`: the
// caller's page length (0: no page pauses).
inline std::unique_ptr<pc::Machine> OpenDoorOnCom1(int driver, const std::string& com1, std::string* error,
                                                   std::unique_ptr<pc::Console> console = nullptr,
                                                   uint8_t page_length = 24) {
  setenv("DOOR_COM1", com1.c_str(), 1);
  if (!console) console = pc::NewNoneConsole();
  auto machine = std::make_unique<pc::Machine>(pc::NewRealClock(), std::move(console));
  pc::InstallMachine(machine.get());
  if (!pc::AttachComPorts(machine.get(), error)) return nullptr;
  ResetDoorSession();
  Config().bytes[856] = static_cast<uint8_t>(driver == 0 ? 2 : driver);
  Config().bytes[857] = 1;
  PutInt32(Config().b(), 858, driver == 0 ? 0 : 38400);
  Config().bytes[862] = 'N';
  Config().bytes[863] = 8;
  Config().bytes[864] = 1;
  Drop().SetGraphics("ANS");
  Caller().bytes[210] = page_length;
  pc::SetTextMode(3, false);
  CommInitialise();
  CommCheckDriver();
  CommOpen();
  return machine;
}

}  // namespace bench

}  // namespace vellomar
