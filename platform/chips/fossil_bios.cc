/*
 * Serves the FOSSIL calls of int 14h by moving bytes between the guest's registers and the wires
 * of the COM ports. Service tries the quick transmit and hands everything else to ServiceLong,
 * which splits the slower transmit paths from the other services. Status and the receive calls
 * share a one-byte read-ahead per port, and line states are cached per look of the machine, so
 * code that may change a line clears that cache. Waits run through IdleFor, which records the port
 * being waited on so that WaitFds can offer its descriptor to the machine's sleep.
 */
#include "platform/chips/fossil_bios.h"

#include "platform/bios/keyboard.h"

namespace pc {
namespace {

constexpr uint16_t kNothingWaiting = 0xFFFF;
constexpr uint16_t kTimedOut = 0x8000;
constexpr uint8_t kGaveWay = 0x80;  // AH bit 7: time-out
constexpr uint8_t kLineDataReady = 0x01, kLineOutputFree = 0x60;
constexpr uint8_t kModemAlways = 0x08, kModemCts = 0x10, kModemRi = 0x40, kModemDcd = 0x80;

}  // namespace

void FossilBios::Service(Registers* regs) {
  // The door prints a byte at a time: a byte that goes into the room the wire
  // offers goes the shortest way, with the status as seen a few bytes ago. Nothing
  // here calls out, so the common case needs no frame of its own.
  if (regs->ah() == 0x01) [[likely]] {
    const uint16_t port = regs->dx;
    Wire* w = WireOf(port);
    // A wire that is not null proves that DX is below 8, so the per-port arrays are indexed in
    // range. TryPut stands last because it takes the byte: without a reusable status left, the
    // byte must stay for the long path.
    if (w && sent_left_[port] > 0 && w->TryPut(regs->al())) [[likely]] {
      --sent_left_[port];
      regs->ax = sent_status_[port];
      return;
    }
  }
  ServiceLong(regs);
}

void FossilBios::ServiceLong(Registers* regs) {
  if (regs->ah() != 0x01) {
    OtherService(regs);
    return;
  }
  const uint16_t port = regs->dx;
  Wire* w = WireOf(port);
  // The stored status is still good but the short way failed, so a full Send gets one try before
  // the wait begins.
  if (w && sent_left_[port] > 0) {
    const uint8_t byte = regs->al();
    if (w->Send(&byte, 1) == 1) {
      --sent_left_[port];
      regs->ax = sent_status_[port];
      return;
    }
    TransmitWaiting(regs, byte);
    return;
  }
  TransmitLooking(regs);
}

void FossilBios::TransmitLooking(Registers* regs) {
  uint16_t port = regs->dx;
  Wire* w = WireOf(port);
  if (!w) {  // nothing attached: the byte goes nowhere
    regs->ax = Status(port);
    return;
  }
  uint8_t byte = regs->al();
  if (w->Send(&byte, 1) != 1) {
    TransmitWaiting(regs, byte);
    return;
  }
  lines_[port].look = 0;  // CTS may have dropped, or the line been found gone
  regs->ax = sent_status_[port] = Status(port);
  sent_left_[port] = kSentStatusBytes;
}

void FossilBios::TransmitWaiting(Registers* regs, uint8_t byte) {
  uint16_t port = regs->dx;
  // The stored status told of a line with room; dropping it makes the next transmit look afresh.
  sent_left_[port] = 0;
  const bool done = Transmit(port, wires_[port], byte);
  regs->ax = Status(port);
  if (!done) GiveWayStatus(regs);
}

// A wait that gave way: AH bit 7 (time-out) and no room for output, whatever the
// line does meanwhile, so that the program cannot take the byte as sent.
void FossilBios::GiveWayStatus(Registers* regs) {
  // A status of AH = 61h becomes 81h: the waiting input byte stays reported, both output bits go
  // and the time-out bit is set.
  regs->set_ah(static_cast<uint8_t>((regs->ah() & ~kLineOutputFree) | kGaveWay));
}

void FossilBios::OtherService(Registers* regs) {
  uint16_t port = regs->dx;
  if (port < 8) sent_left_[port] = 0;  // the port's state may change: looked at afresh
  switch (regs->ah()) {
    case 0x00:
      SetParams(WireOf(port), regs->al());
      regs->ax = Status(port);
      break;
    case 0x02:
      regs->ax = ReceiveWaiting(port);
      break;
    case 0x03:
      regs->ax = Status(port);
      break;
    case 0x04:
      if (port < 8) initialised_[port] = true;
      if (Wire* w = WireOf(port)) w->SetDtr(true);
      regs->ax = 0x1954;
      regs->bx = 0x050C;
      break;
    case 0x05:
      if (port < 8) initialised_[port] = false;
      break;
    case 0x06:
      if (Wire* w = WireOf(port)) {
        w->SetDtr(regs->al() != 0);
        // Without modem lines, lowering DTR cannot drop the call on the wire itself, so the
        // hang-up is reported separately.
        if (regs->al() == 0 && !w->HasModemLines()) LineHungUpWithoutModem();
      }
      break;
    case 0x08:
      if (!FlushOutput(port)) GiveWayStatus(regs);
      break;
    case 0x0C:
      regs->ax = InputWaiting(port) ? static_cast<uint16_t>(read_ahead_[port]) : kNothingWaiting;
      break;
    default:
      break;
  }
}

void FossilBios::WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) {
  for (int port = 0; port < 8; ++port) {
    // A port whose read-ahead is full is left out: its next byte is already here, and InputWaiting
    // would not read another.
    if (!wires_[port] || read_ahead_[port] >= 0) continue;
    if (!initialised_[port] && port != waiting_read_) continue;
    if (wires_[port]->ReadFd() >= 0) read_fds->push_back(wires_[port]->ReadFd());
  }
  NoteCarrierDrops();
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

const FossilBios::Lines& FossilBios::LinesOf(uint16_t port) {
  Lines& l = lines_[port];
  uint64_t now = look();
  // A look of 0 marks the cache as unknown, so a machine look of 0 asks the wire on every call.
  if (now == 0 || l.look != now) {
    const Wire::LineStatus s = wires_[port]->Status();
    l.cts = s.cts;
    l.carrier = s.carrier;
    l.ring = s.ring;
    l.look = now;
  }
  return l;
}

// Not a pure query: it may pull a byte from the wire into the read-ahead, and it records the
// carrier the door has now seen. A waiting byte with CTS and carrier up and no ring gives 6198h; a
// port without a wire gives 6018h.
uint16_t FossilBios::Status(uint16_t port) {
  if (!WireOf(port)) return static_cast<uint16_t>((kLineOutputFree << 8) | kModemAlways | kModemCts);
  uint8_t line = InputWaiting(port) ? kLineDataReady : 0;
  uint8_t modem = kModemAlways;
  const Lines& l = LinesOf(port);
  if (l.cts) {
    line |= kLineOutputFree;
    modem |= kModemCts;
  }
  if (l.ring) modem |= kModemRi;
  if (l.carrier) modem |= kModemDcd;
  if (port < 8) seen_carrier_[port] = l.carrier;
  return static_cast<uint16_t>((line << 8) | modem);
}

void FossilBios::SetParams(Wire* wire, uint8_t params) {
  if (!wire) return;
  static constexpr uint32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  static constexpr char kParity[4] = {'N', 'O', 'N', 'E'};
  // For example, E3h picks speed index 7 (9600), 8 data bits, no parity and one stop bit.
  wire->SetLine(kSpeeds[params >> 5], 5 + (params & 3), kParity[(params >> 3) & 3], (params & 0x04) ? 2 : 1);
}

bool FossilBios::Transmit(uint16_t port, Wire* w, uint8_t byte) {
  const GiveWay give_way;
  for (;;) {
    lines_[port].look = 0;  // CTS may have dropped, or the line been found gone
    // A lost carrier counts as done, so the caller reports a plain status and the byte is dropped;
    // only a wait that gave way returns false.
    if (!Carrier(port)) return true;
    if (give_way.Due()) return false;
    IdleFor(port, false, give_way.LeftMs());
    if (w->Send(&byte, 1) == 1) {
      lines_[port].look = 0;
      return true;
    }
  }
}

FossilBios::GiveWay::GiveWay()
    : keys_(Keyboard().buffer.size()), until_ms_(Pc().clock().Millis() + kGiveWayMs) {}

bool FossilBios::GiveWay::Due() const {
  return Keyboard().buffer.size() > keys_ || Pc().clock().Millis() >= until_ms_;
}

int FossilBios::GiveWay::LeftMs() const {
  const uint64_t now = Pc().clock().Millis();
  // The comparison keeps the unsigned subtraction from wrapping once the deadline has passed.
  return now >= until_ms_ ? 0 : static_cast<int>(until_ms_ - now);
}

void FossilBios::Idle() {
  sent_left_.fill(0);
  // Cleared before looking again, so one drop cuts short one wait and does not keep the machine
  // from sleeping afterwards.
  carrier_drop_unseen_ = false;
  NoteCarrierDrops();
}

void FossilBios::NoteCarrierDrops() {
  for (uint16_t port = 0; port < 8; ++port) {
    // Only a carrier the door saw in a status can be missed, so a port that never showed one wakes
    // nobody.
    if (!wires_[port] || !initialised_[port] || !seen_carrier_[port]) continue;
    lines_[port].look = 0;
    if (!Carrier(port)) {
      seen_carrier_[port] = false;  // told once
      carrier_drop_unseen_ = true;
    }
  }
}

uint16_t FossilBios::ReceiveWaiting(uint16_t port) {
  for (;;) {
    // Input is checked before the carrier, so a byte that arrived before the hang-up is still
    // delivered.
    if (InputWaiting(port)) {
      uint16_t b = static_cast<uint16_t>(read_ahead_[port]);
      read_ahead_[port] = -1;
      return b;
    }
    if (!WireOf(port) || !Carrier(port)) return kTimedOut;
    IdleFor(port, true);
  }
}

bool FossilBios::FlushOutput(uint16_t port) {
  if (!WireOf(port)) return true;
  const GiveWay give_way;
  while (!LinesOf(port).cts && Carrier(port)) {
    if (give_way.Due()) return false;
    IdleFor(port, false, give_way.LeftMs());
  }
  return true;
}

void FossilBios::IdleFor(int port, bool reading, int line_wait_ms) {
  int& waiting = reading ? waiting_read_ : waiting_write_;
  // The earlier value is put back afterwards, so a wait nested inside another does not erase the
  // outer one's port.
  int before = waiting;
  waiting = port;
  // The machine's wait, not the device hook; a wait for the line sleeps on it.
  if (line_wait_ms >= 0) Pc().IdleOnLine(line_wait_ms);
  else pc::Idle();
  waiting = before;
}

void LoadFossil(Machine* machine, std::array<Wire*, 8> wires) {
  auto bios = std::make_unique<FossilBios>(wires);
  // The plain pointer is taken before ownership moves to the machine; the callback captures
  // nothing and gets the driver back through its first argument.
  FossilBios* driver = bios.get();
  machine->AddDevice(std::move(bios));
  machine->set_fossil([](void* bios, Registers* regs) { static_cast<FossilBios*>(bios)->Service(regs); }, driver);
}

}  // namespace pc
