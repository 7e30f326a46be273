// The FOSSIL driver adapter: one function per interrupt 14h service the door uses.
#include "comm/fossil_driver.h"

#include "comm/held_send.h"
#include "console/local_console.h"
#include "door/framework_name.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr uint8_t kFossilInterrupt = 0x14;
constexpr uint16_t kFossilSignature = 0x1954;
constexpr uint16_t kNothingWaiting = 0xFFFF;

// A service call: a zeroed register block with AH, DX = the driver's port number
// (COM1 = 0) and AL.
pc::Registers Call(uint8_t service, uint16_t port, uint8_t al = 0) {
  pc::Registers regs{};
  regs.set_ah(service);
  regs.set_al(al);
  regs.dx = static_cast<uint16_t>(port - 1);
  pc::Intr(kFossilInterrupt, &regs);
  return regs;
}

// AH of a transmit or flush with bit 7 (time-out) and without bit 5 (room for
// output): the driver's wait for the line gave way, the character was not sent.
bool GaveWay(const pc::Registers& regs) { return (regs.ah() & 0xA0) == 0x80; }

// Status (service 03h) AH bit 5: the driver takes output now.
bool RoomForOutput(uint16_t port) { return (Call(0x03, port).ah() & 0x20) != 0; }

// The call is ending and no send waits: a byte goes only when there is room for
// it, else it is dropped as on a lost carrier.
void SendWhileEnding(uint16_t port, uint8_t al) {
  if (RoomForOutput(port)) Call(0x01, port, al);
}

// The notice for a node set up for FOSSIL on a machine without one: banner (the
// framework's name and version, blank-padded) and rule of 76 characters, then the
// two reasons.
constexpr size_t kNoticeWidth = 76;

void ShowMissingFossil() {
  std::string banner = kFrameworkName;
  banner.resize(kNoticeWidth, ' ');
  const std::string lines[] = {
      banner,
      std::string(kNoticeWidth, '\xC4'),
      "\xFE BBS closed with errors.",
      "\xFE Fossil driver is not loaded.",
  };
  pc::SetTextMode(3, false);
  for (const std::string& line : lines) WriteSysopLine(line);
}

}  // namespace

void FossilInit(uint16_t port) {
  pc::Registers regs = Call(0x04, port);
  if (regs.ax == kFossilSignature) return;
  ShowMissingFossil();
  pc::Halt(1);
}

uint8_t FossilParameterByte(uint16_t speed, uint8_t data_bits, char parity, uint8_t stop_bits) {
  uint8_t value = 0;
  switch (speed) {
    case 150: value += 0x20; break;  // the revision 5 code for 38400
    case 300: value += 0x40; break;
    case 600: value += 0x60; break;
    case 1200: value += 0x80; break;
    case 2400: value += 0xA0; break;
    case 4800: value += 0xC0; break;
    case 9600: value += 0xE0; break;
    default: break;  // 00h: the revision 5 code for 19200
  }
  if (data_bits >= 5 && data_bits <= 8) value += static_cast<uint8_t>(data_bits - 5);
  if (parity == 'O' || parity == 'o') value += 0x08;
  else if (parity == 'E' || parity == 'e') value += 0x18;
  if (stop_bits == 2) value += 0x04;
  return value;
}

void FossilSetParams(uint16_t port, uint16_t speed, uint8_t data_bits, char parity, uint8_t stop_bits) {
  if (speed == 0) return;
  Call(0x00, port, FossilParameterByte(speed, data_bits, parity, stop_bits));
}

void FossilSendChar(uint16_t port, char c) {
  const uint8_t al = static_cast<uint8_t>(c);
  if (HeldSendsEnded()) [[unlikely]] {
    SendWhileEnding(port, al);
    return;
  }
  if (!GaveWay(Call(0x01, port, al))) [[likely]] return;
  // The driver's wait gave way to a key or to a line that takes nothing: the
  // door's held send watches both and calls again (the call waits on the line).
  // (A line found gone ends the call there, as in the UART driver's waits.)
  HeldSend wait;
  while (wait.Pass(false)) {
    if (!GaveWay(Call(0x01, port, al))) return;
    if (!FossilCarrier(port)) wait.LineGone();
  }
}

void FossilSendText(uint16_t port, const std::string& text) {
  for (char c : text) FossilSendChar(port, c);
}

void FossilSendLine(uint16_t port, const std::string& text) {
  FossilSendText(port, text);
  FossilSendChar(port, '\r');
  FossilSendChar(port, '\n');
}

char FossilReceive(uint16_t port) { return static_cast<char>(Call(0x02, port).al()); }

bool FossilCarrier(uint16_t port) { return (Call(0x03, port).al() & 0x80) != 0; }

bool FossilCharWaiting(uint16_t port) { return Call(0x0C, port).ax != kNothingWaiting; }

bool FossilRing(uint16_t port) {
  pc::Registers regs = Call(0x0C, port);
  return regs.ax != kNothingWaiting && regs.al() == '\r';
}

void FossilSetDtr(uint16_t port, bool raise) { Call(0x06, port, raise ? 1 : 0); }

void FossilFlushOutput(uint16_t port) {
  if (HeldSendsEnded() && !RoomForOutput(port)) return;  // nobody to wait for
  if (!GaveWay(Call(0x08, port))) return;
  HeldSend wait;
  while (wait.Pass(false))
    if (!GaveWay(Call(0x08, port))) return;
}

// The pauses are the modem's (DTR low long enough to be seen, the guard times
// around the escape): real time, however fast the PC's clock runs.
bool FossilHangUp(uint16_t port) {
  FossilSetDtr(port, false);
  pc::Delay(pc::LineSpanMs(600));
  FossilSetDtr(port, true);
  for (int round = 0; round < 3 && FossilCarrier(port); ++round) {
    FossilSendText(port, "+++");
    pc::Delay(pc::LineSpanMs(3000));
    FossilSendLine(port, "ATH0");
    pc::Delay(pc::LineSpanMs(3000));
  }
  return !FossilCarrier(port);
}

}  // namespace vellomar
