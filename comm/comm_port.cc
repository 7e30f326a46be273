// The comm operations: each call reads the node's comm settings afresh and hands
// the work to the FOSSIL driver (CommDriver 1) or the UART driver (CommDriver 2).
// A local logon (speed 0) or any other driver value does nothing.
#include "comm/comm_port.h"

#include <cstdint>
#include <deque>

#include "comm/fossil_driver.h"
#include "comm/held_send.h"
#include "comm/uart_driver.h"
#include "door/door_session.h"
#include "output/text_utils.h"

namespace vellomar {

namespace {

enum class Driver { kNone, kFossil, kUart };

Driver Selected() {
  if (Config().ConnectSpeed() == 0) return Driver::kNone;
  switch (Config().CommDriver()) {
    case 1: return Driver::kFossil;
    case 2: return Driver::kUart;
    default: return Driver::kNone;
  }
}

uint16_t Port() { return Config().ComPort(); }
// The drivers take the low 16 bits of the configured speed.
uint16_t Speed() { return static_cast<uint16_t>(Config().ConnectSpeed()); }

// Bytes from the caller taken from the driver before the door reads them
// (CommHoldWaiting); they are read first, in the order they came.
std::deque<char> g_held;
constexpr size_t kMaxHeld = 8192;

bool DriverCharWaiting() {
  switch (Selected()) {
    case Driver::kFossil: return FossilCharWaiting(Port());
    case Driver::kUart: return UartCharWaiting();
    default: return false;
  }
}

char DriverReadChar() {
  switch (Selected()) {
    case Driver::kFossil: return FossilReceive(Port());
    case Driver::kUart: return static_cast<char>(UartReadByte());
    default: return 0;
  }
}

void UartSendText(const std::string& text) {
  for (char c : text) UartSendByte(static_cast<uint8_t>(c));
}

}  // namespace

void CommInitialise() {
  g_held.clear();
  UartReset();
  ResetHeldSends();
}

bool CommCharWaiting() { return (!g_held.empty() && Selected() != Driver::kNone) || DriverCharWaiting(); }

int CommHoldWaiting() {
  int taken = 0;
  while (g_held.size() < kMaxHeld && DriverCharWaiting()) {
    g_held.push_back(DriverReadChar());
    ++taken;
  }
  // A full hold can take no more: a byte still waiting has arrived all the same.
  if (taken == 0 && g_held.size() >= kMaxHeld && DriverCharWaiting()) taken = 1;
  return taken;
}

bool CommRing() {
  switch (Selected()) {
    case Driver::kFossil: return FossilRing(Port());
    case Driver::kUart: return UartRing();
    default: return false;
  }
}

bool CommCarrier() {
  switch (Selected()) {
    case Driver::kFossil: return FossilCarrier(Port());
    case Driver::kUart: return UartCarrier();
    default: return false;
  }
}

void CommSend(const std::string& text) {
  switch (Selected()) {
    case Driver::kFossil: FossilSendText(Port(), text); break;
    case Driver::kUart: UartSendText(text); break;
    default: break;
  }
}

void CommSendLine(const std::string& text) {
  switch (Selected()) {
    case Driver::kFossil: FossilSendLine(Port(), text); break;
    case Driver::kUart:
      UartSendText(text);
      UartSendByte(0x0A);
      UartSendByte(0x0D);
      break;
    default: break;
  }
}

char CommReadChar() {
  if (!g_held.empty() && Selected() != Driver::kNone) {
    const char c = g_held.front();
    g_held.pop_front();
    return c;
  }
  return DriverReadChar();
}

void CommFlush() {
  switch (Selected()) {
    case Driver::kFossil: FossilFlushOutput(Port()); break;
    case Driver::kUart:
      g_held.clear();
      UartFlushInput();
      break;
    default: break;
  }
}

bool CommPortInUse() { return Selected() != Driver::kNone; }

void CommCheckDriver() {
  if (Selected() == Driver::kFossil) FossilInit(Port());
}

void CommOpen() {
  const BbsConfig& c = Config();
  switch (Selected()) {
    case Driver::kFossil: FossilSetParams(Port(), Speed(), c.DataBits(), c.Parity(), c.StopBits()); break;
    case Driver::kUart:
      UartOpen(Port(), Speed(), static_cast<uint16_t>(ToInt(c.BaseOverride())), c.IrqOverride(),
               static_cast<uint16_t>(ToInt(c.VectorOverride())), c.DataBits(), c.Parity(), c.StopBits());
      break;
    default: break;
  }
}

void CommClose() {
  if (Selected() == Driver::kUart) UartClose();
}

void CommHangUp() {
  switch (Selected()) {
    case Driver::kFossil: FossilHangUp(Port()); break;
    case Driver::kUart: UartHangUp(); break;
    default: break;
  }
}

}  // namespace vellomar
