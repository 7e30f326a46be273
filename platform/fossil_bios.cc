/*
 * Answers a program's FOSSIL calls by turning each service number in AH into work on the wire of
 * the port in DX, with results left in the registers. Since looking for input takes a byte off the
 * wire, that byte is parked in read_ahead_ until a receive call collects it. Calls that must wait
 * loop through IdleFor, which notes the port being waited on so that WaitFds can name its
 * descriptor meanwhile.
 */
#include "platform/fossil_bios.h"

namespace pc {
namespace {

constexpr uint16_t kNothingWaiting = 0xFFFF;
constexpr uint16_t kTimedOut = 0x8000;
constexpr uint8_t kLineDataReady = 0x01, kLineOutputFree = 0x60;
constexpr uint8_t kModemAlways = 0x08, kModemCts = 0x10, kModemRi = 0x40, kModemDcd = 0x80;

}  // namespace

void FossilBios::Service(Registers* regs) {
  uint16_t port = regs->dx;
  switch (regs->ah()) {
    case 0x00:
      SetParams(WireOf(port), regs->al());
      regs->ax = Status(port);
      break;
    case 0x01:
      Transmit(port, regs->al());
      regs->ax = Status(port);
      break;
    case 0x02:
      regs->ax = ReceiveWaiting(port);
      break;
    case 0x03:
      regs->ax = Status(port);
      break;
    case 0x04:
      if (Wire* w = WireOf(port)) w->SetDtr(true);
      regs->ax = 0x1954;
      // The high byte is the driver's revision, 5, and the low byte the highest service number,
      // 0Ch.
      regs->bx = 0x050C;
      break;
    case 0x05:
      break;
    case 0x06:
      if (Wire* w = WireOf(port)) w->SetDtr(regs->al() != 0);
      break;
    case 0x08:
      FlushOutput(port);
      break;
    case 0x0C:
      // The byte stays in read_ahead_ for the next receive. It is at most 00FFh, so it can't be
      // mistaken for FFFFh.
      regs->ax = InputWaiting(port) ? static_cast<uint16_t>(read_ahead_[port]) : kNothingWaiting;
      break;
    default:
      break;
  }
}

void FossilBios::WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) {
  // A negative port means no wait is under way. The waiting loops reach IdleFor only after finding
  // a wire, so there is no null check here.
  if (waiting_read_ >= 0 && wires_[waiting_read_]->ReadFd() >= 0) {
    read_fds->push_back(wires_[waiting_read_]->ReadFd());
  }
  if (waiting_write_ >= 0 && wires_[waiting_write_]->WriteFd() >= 0) {
    write_fds->push_back(wires_[waiting_write_]->WriteFd());
  }
}

bool FossilBios::InputWaiting(uint16_t port) {
  Wire* w = WireOf(port);
  if (!w) return false;
  if (read_ahead_[port] >= 0) return true;
  uint8_t b;
  if (w->Receive(&b, 1) != 1) return false;
  read_ahead_[port] = b;
  return true;
}

uint16_t FossilBios::Status(uint16_t port) {
  Wire* w = WireOf(port);
  uint8_t line = 0, modem = kModemAlways;
  if (!w) {
    line = kLineOutputFree;
    modem |= kModemCts;
  } else {
    if (InputWaiting(port)) line |= kLineDataReady;
    if (w->ClearToSend()) {
      line |= kLineOutputFree;
      modem |= kModemCts;
    }
    if (w->Ring()) modem |= kModemRi;
    if (w->Carrier()) modem |= kModemDcd;
  }
  // With a byte waiting, output free and carrier up, but no ring, this is 61h and 98h, so AX =
  // 6198h. A port without a wire gives 6018h, so a program polling for room to send isn't held up.
  return static_cast<uint16_t>((line << 8) | modem);
}

void FossilBios::SetParams(Wire* wire, uint8_t params) {
  if (!wire) return;
  static constexpr uint32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  static constexpr char kParity[4] = {'N', 'O', 'N', 'E'};
  // Bits 7-5 pick the speed, 4-3 the parity, 2 the stop bits and 1-0 the data bits: E3h gives
  // 9600, N, 8 data bits and 1 stop bit.
  wire->SetLine(kSpeeds[params >> 5], 5 + (params & 3), kParity[(params >> 3) & 3], (params & 0x04) ? 2 : 1);
}

void FossilBios::Transmit(uint16_t port, uint8_t byte) {
  Wire* w = WireOf(port);
  if (!w) return;  // nothing attached: the byte goes nowhere
  while (w->Send(&byte, 1) != 1) {
    // Carrier is looked at only after a failed send; once it is gone the byte is dropped, as the
    // loop might otherwise never end.
    if (!w->Carrier()) return;
    IdleFor(port, false);
  }
}

uint16_t FossilBios::ReceiveWaiting(uint16_t port) {
  for (;;) {
    // Input is tried before carrier, so bytes that arrived before a hang-up are still delivered.
    if (InputWaiting(port)) {
      uint16_t b = static_cast<uint16_t>(read_ahead_[port]);
      read_ahead_[port] = -1;
      return b;
    }
    Wire* w = WireOf(port);
    if (!w || !w->Carrier()) return kTimedOut;
    IdleFor(port, true);
  }
}

void FossilBios::FlushOutput(uint16_t port) {
  Wire* w = WireOf(port);
  while (w && !w->ClearToSend() && w->Carrier()) IdleFor(port, false);
}

void FossilBios::IdleFor(int port, bool reading) {
  int& waiting = reading ? waiting_read_ : waiting_write_;
  int before = waiting;
  waiting = port;
  Idle();
  // Putting the former value back, rather than clearing it, keeps an outer wait noted if Idle
  // leads to another one.
  waiting = before;
}

void LoadFossil(Machine* machine, std::array<Wire*, 8> wires) {
  auto bios = std::make_unique<FossilBios>(wires);
  // The plain pointer is taken before the move empties bios; the handler below relies on the
  // machine keeping the device alive.
  FossilBios* driver = bios.get();
  machine->AddDevice(std::move(bios));
  machine->set_fossil([driver](Registers* regs) { driver->Service(regs); });
}

}  // namespace pc
