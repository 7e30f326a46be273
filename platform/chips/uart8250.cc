#include "platform/chips/uart8250.h"

#include <algorithm>

#include "platform/chips/pic8259.h"

namespace pc {
namespace {

using namespace uart8250;

constexpr uint32_t kUartClock = 115200;  // 1.8432 MHz / 16

}  // namespace

// The chip's small steps, inline in the port accesses and polls that use them.

inline bool Uart8250::ThrEmpty() {
  if (Loop()) return true;  // bytes go straight back to RBR
  if (tx_count_ != 0) return false;
  if (!wire_) return true;
  return WireCts();
}

inline bool Uart8250::WireCts() {
  uint64_t now = LineStamp();
  if (now == 0 || cts_look_ != now) [[unlikely]] AskCts(now);
  return cts_;
}

[[gnu::noinline]] void Uart8250::AskCts(uint64_t stamp) {
  cts_ = wire_->ClearToSend();
  cts_look_ = stamp;
}

inline bool Uart8250::WireCarrier() {
  uint64_t now = LineStamp();
  if (now == 0 || carrier_look_ != now) [[unlikely]] AskCarrier(now);
  return carrier_;
}

[[gnu::noinline]] void Uart8250::AskCarrier(uint64_t stamp) {
  carrier_ = wire_->Carrier();
  carrier_look_ = stamp;
}

inline bool Uart8250::WireRing() {
  uint64_t now = LineStamp();
  if (now == 0 || ring_look_ != now) [[unlikely]] AskRing(now);
  return ring_;
}

[[gnu::noinline]] void Uart8250::AskRing(uint64_t stamp) {
  ring_ = wire_->Ring();
  ring_look_ = stamp;
}

inline size_t Uart8250::SendToWire(const uint8_t* bytes, size_t size) {
  size_t sent = std::min(wire_->Send(bytes, size), size);
  // CTS may have dropped, or the line been found gone. A line of the outside world
  // that took every byte is asked at its next round (a byte it then refuses waits).
  if (!outside_ || sent < size) ForgetLines();
  return sent;
}

inline void Uart8250::UpdatePolled() {
  set_polled(!shut_down_ && (wire_ || Loop()) && (receiving_ || tx_count_ != 0));
}

inline uint8_t Uart8250::ModemLines() {
  if (!Loop() && wire_) {
    uint64_t stamp = LineStamp();
    if (stamp != 0 && modem_look_ == stamp) [[likely]] return modem_;
  }
  return WorkOutModemLines();
}

[[gnu::noinline]] uint8_t Uart8250::WorkOutModemLines() {
  uint8_t v = 0;
  if (Loop()) {
    if (mcr_ & kMcrRts) v |= kMsrCts;
    if (mcr_ & kMcrDtr) v |= kMsrDsr;
    if (mcr_ & kMcrOut1) v |= kMsrRi;
    if (mcr_ & kMcrOut2) v |= kMsrDcd;
  } else if (!wire_) {
    v |= kMsrCts;  // nothing attached takes every byte
  } else {
    v |= kMsrDsr;
    // A line of the outside world at a new round: its three lines in one question
    // to the wire, which answers them from its copies without closing the room it
    // offers for output.
    uint64_t stamp = LineStamp();
    if (outside_ && stamp != 0 && cts_look_ != stamp && ring_look_ != stamp && carrier_look_ != stamp) {
      Wire::LineStatus s = wire_->Status();
      cts_ = s.cts;
      ring_ = s.ring;
      carrier_ = s.carrier;
      cts_look_ = ring_look_ = carrier_look_ = stamp;
    }
    if (WireCts()) v |= kMsrCts;
    if (WireRing()) v |= kMsrRi;
    if (WireCarrier()) v |= kMsrDcd;
    modem_ = v;
    modem_look_ = LineStamp();
  }
  return v;
}

inline void Uart8250::SampleModem() {
  uint8_t now = ModemLines();
  carrier_drop_told_ = false;
  if (now == lines_) return;
  uint8_t changed = now ^ lines_;
  if (changed & kMsrCts) deltas_ |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas_ |= kMsrDeltaDsr;
  if (changed & kMsrDcd) deltas_ |= kMsrDeltaDcd;
  if ((lines_ & kMsrRi) && !(now & kMsrRi)) deltas_ |= kMsrRingEnded;
  lines_ = now;
}

inline int Uart8250::PendingRequest() {
  if (data_ready_ && (ier_ & kIerReceived)) return kIirReceived;
  if (thre_request_ && (ier_ & kIerThrEmpty)) return kIirThrEmpty;
  if (deltas_ && (ier_ & kIerModem)) return kIirModem;
  return kIirNone;
}

inline void Uart8250::UpdateIrq() {
  if (!pic_ || shut_down_) return;
  bool up = (mcr_ & kMcrOut2) && PendingRequest() != kIirNone;
  if (up == irq_up_) return;
  irq_up_ = up;
  pic_->SetRequest(irq_, up, this);
}

inline void Uart8250::TakeByte() {
  if (!receiving_ || data_ready_ || Loop() || !wire_) return;
  if (outside_) {
    if (!input_due_) return;
    input_due_ = false;
  }
  uint8_t b;
  if (wire_->Receive(&b, 1) == 1) {
    rbr_ = b;
    data_ready_ = true;
    input_due_ = true;  // more may follow at once
  }
}

Uart8250::Uart8250(uint16_t base, int irq, std::unique_ptr<Wire> wire, Pic8259* pic)
    : base_(base), irq_(irq), wire_(std::move(wire)), pic_(pic) {
  // The line as the BBS left it: DTR and RTS up.
  if (wire_) {
    wire_->SetDtr(true);
    wire_->SetRts(true);
    outside_ = wire_->ReadFd() >= 0;
  }
  lines_ = ModemLines();
  ForgetLines();  // asked afresh once the chip is on the bus
  UpdatePolled();
  NoteRegisters();
  KeepStatusReady();
}

Uart8250::~Uart8250() = default;

void Uart8250::Opened() {
  if (receiving_) return;
  receiving_ = true;
  ServeDirect(base_, &served_);
}

// The line and modem status, read before every byte sent, answer at once from
// what the line of the outside world said this round while nothing waits to be
// sent and no line changed since the last read; everything else is ReadRegister.
uint8_t Uart8250::In(uint16_t port) {
  const unsigned reg = port - base_;
  if (reg == kLsr) [[likely]] {
    if (direct_ && tx_count_ == 0 && cts_look_ == round_) [[likely]]
      return static_cast<uint8_t>((data_ready_ ? kLsrDataReady : 0) | (cts_ ? kLsrThrEmpty | kLsrTxEmpty : 0));
  } else if (reg == kMsr) {
    if (direct_ && modem_look_ == round_ && modem_ == lines_ && deltas_ == 0) [[likely]] return lines_;
  }
  const uint8_t value = ReadRegister(reg);
  KeepStatusReady();
  return value;
}

uint8_t Uart8250::ReadRegister(unsigned reg) {
  if (reg == kLsr) return static_cast<uint8_t>((data_ready_ ? kLsrDataReady : 0) |
                                            (ThrEmpty() ? kLsrThrEmpty | kLsrTxEmpty : 0));
  uint8_t value = 0xFF;
  switch (reg) {
    case kRbrThr:
      if (lcr_ & kLcrDlab) {
        value = static_cast<uint8_t>(divisor_ & 0xFF);
      } else {
        value = rbr_;
        data_ready_ = false;  // the next byte may come in
        UpdateIrq();
      }
      break;
    case kIer:
      value = (lcr_ & kLcrDlab) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
      break;
    case kIir:
      value = static_cast<uint8_t>(PendingRequest());
      if (value == kIirThrEmpty) {
        thre_request_ = false;
        UpdateIrq();
      }
      break;
    case kLcr:
      value = lcr_;
      break;
    case kMcr:
      value = mcr_;
      break;
    case kMsr:
      SampleModem();
      value = static_cast<uint8_t>(lines_ | deltas_);
      if (deltas_ != 0) {
        deltas_ = 0;
        UpdateIrq();
      }
      break;
    case kScr:
      value = scr_;
      break;
  }
  // The other registers read change no request.
  return value;
}

void Uart8250::Out(uint16_t port, uint8_t value) {
  const unsigned reg = port - base_;
  // A driver that rewrites the MCR it already set (before every byte it sends)
  // changes nothing: no line moves and no request comes or goes.
  // (Whether the chip is polled does not change either: it depends on MCR only
  // through LOOP, and on receiving_, already set.)
  if (reg == kMcr && receiving_ && (value & kMcrBits) == mcr_) return;
  // A byte sent the usual way (polled, nothing waiting, the wire takes it): the
  // only request it can change is a THR-empty one going away.
  // The byte going straight into the room a line of the outside world offers is
  // the whole of it; a wire in memory, a call to the wire or a raised request take
  // PutByte.
  if (reg == kRbrThr && plain_thr_ && tx_count_ == 0) [[likely]] {
    if (outside_ && !irq_up_ && wire_->TryPut(value)) [[likely]] {
      thre_request_ = false;
      thre_seen_ = false;
      return;
    }
    PutByte(value);
    KeepStatusReady();
    return;
  }
  WriteRegister(reg, value);
  KeepStatusReady();
}

void Uart8250::PutByte(uint8_t value) {
  thre_request_ = false;
  thre_seen_ = false;
  if (wire_->Put(value)) [[likely]] {
    // As SendToWire: a wire in memory is asked afresh at the next look.
    if (!outside_) ForgetLines();
    if (irq_up_) UpdateIrq();
    return;
  }
  ForgetLines();
  KeepByte(value);
}

// The byte the wire did not take on the usual way waits in the transmit buffer.
void Uart8250::KeepByte(uint8_t value) {
  tx_[(tx_head_ + tx_count_) % kTransmitBuffer] = value;
  ++tx_count_;
  SendPending();
  UpdateIrq();
  UpdatePolled();
  Wake();
}

void Uart8250::WriteRegister(unsigned reg, uint8_t value) {
  switch (reg) {
    case kRbrThr:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        divisor_written_ = true;
        break;
      }
      thre_request_ = false;
      thre_seen_ = false;
      if (Loop()) {
        rbr_ = value;
        data_ready_ = true;
      } else if (!wire_) {
        // nothing attached: the byte goes nowhere
      } else if (tx_count_ == 0 && SendToWire(&value, 1) == 1) {
        // the wire took it at once
      } else {
        if (tx_count_ < kTransmitBuffer) {
          tx_[(tx_head_ + tx_count_) % kTransmitBuffer] = value;
          ++tx_count_;
        }
        SendPending();
      }
      // Only the THR-empty interrupt needs to know when THR empties again (enabling
      // it looks afresh).
      if (ier_ & kIerThrEmpty) WatchThr();
      break;
    case kIer:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        divisor_written_ = true;
        break;
      }
      {
        uint8_t old = ier_;
        ier_ = value & kIerBits;
        Opened();
        // Enabling the THR-empty interrupt while THR is empty requests it at once.
        if ((ier_ & kIerThrEmpty) && !(old & kIerThrEmpty)) {
          thre_seen_ = ThrEmpty();
          thre_request_ = thre_seen_;
        }
      }
      break;
    case kLcr:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) ApplyLine();
      break;
    case kMcr: {
      uint8_t old = mcr_;
      mcr_ = value & kMcrBits;
      Opened();
      DriveOutputs(old);
      break;
    }
    case kScr:
      scr_ = value;
      break;
    default:  // FIFO control (an 8250 has none), LSR and MSR: not writable
      break;
  }
  UpdateIrq();
  UpdatePolled();
  NoteRegisters();
  if (!Quiet()) Wake();  // something for the next poll to do
}

void Uart8250::Poll() {
  if (shut_down_) return;
  if (outside_ && --polls_left_ == 0) {
    polls_left_ = kLineLooks;
    ++round_;
    input_due_ = true;
  }
  // The request follows what changes here; the polled state, the transmit buffer.
  bool sending = tx_count_ != 0;
  bool ready = data_ready_, thre = thre_request_;
  uint8_t deltas = deltas_;
  if (sending) SendPending();
  // The wire's lines are looked at only when an enabled interrupt depends on them.
  if (ier_ & kIerThrEmpty) WatchThr();
  TakeByte();
  if (ier_ & kIerModem) SampleModem();
  if (ready != data_ready_ || thre != thre_request_ || deltas != deltas_) UpdateIrq();
  if (sending) UpdatePolled();
  // Nothing to do until the next round: the machine leaves the chip out until then.
  if (Quiet() && polls_left_ > 1) {
    Rest(static_cast<uint32_t>(polls_left_ - 1));
    polls_left_ = 1;
  }
  KeepStatusReady();
}

void Uart8250::WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) {
  if (!wire_ || Loop() || shut_down_) return;
  if (receiving_ && !data_ready_ && wire_->ReadFd() >= 0) read_fds->push_back(wire_->ReadFd());
  // Output waits in the transmit buffer, or a driver waits for CTS on a live line.
  bool waiting_to_send = tx_count_ != 0 || (receiving_ && !WireCts() && WireCarrier());
  if (waiting_to_send && wire_->WriteFd() >= 0) write_fds->push_back(wire_->WriteFd());
  NoteCarrierDrop();  // asking for CTS may have found the line gone
  KeepStatusReady();
}

int Uart8250::WaitLimitMs() const {
  if (!wire_ || Loop() || shut_down_) return -1;
  if (carrier_drop_unseen_) return 0;
  return wire_->LinesWatchMs();
}

void Uart8250::Idle() {
  if (!wire_ || shut_down_) return;
  if (!Loop() && tx_count_ != 0) SendPending();
  wire_->Flush();
  ForgetLines();  // what went out may have made room, and the wait may have brought input
  carrier_drop_unseen_ = false;
  NoteCarrierDrop();
  KeepStatusReady();
}

void Uart8250::NoteCarrierDrop() {
  if (receiving_ && !Loop() && (lines_ & kMsrDcd) && !carrier_drop_told_ && !WireCarrier()) {
    carrier_drop_unseen_ = carrier_drop_told_ = true;
  }
}

void Uart8250::Shutdown() {
  if (shut_down_) return;
  if (!Loop()) SendPending();
  shut_down_ = true;
  if (pic_) pic_->SetRequest(irq_, false, this);
  irq_up_ = false;
  if (wire_) {
    wire_->Flush();
    wire_->Close();
  }
  UpdatePolled();
  LeaveDirect();
  served_ = DirectPorts{};
}

void Uart8250::WatchThr() {
  bool empty = ThrEmpty();
  if (empty && !thre_seen_) thre_request_ = true;
  thre_seen_ = empty;
}

[[gnu::noinline]] void Uart8250::SendPending() {
  if (Loop()) return;
  if (!wire_) {
    tx_count_ = 0;  // nothing attached: the bytes go nowhere
    return;
  }
  while (tx_count_ != 0) {
    size_t n = std::min(tx_count_, kTransmitBuffer - tx_head_);  // up to the ring's end
    size_t sent = SendToWire(&tx_[tx_head_], n);
    tx_head_ = (tx_head_ + sent) % kTransmitBuffer;
    tx_count_ -= sent;
    if (sent < n) break;
  }
}

void Uart8250::ApplyLine() {
  if (!wire_ || divisor_ == 0 || !divisor_written_) return;
  uint32_t bps = kUartClock / divisor_;
  uint8_t framing = lcr_ & kLcrFraming;
  if (bps == line_bps_ && framing == line_lcr_) return;
  line_bps_ = bps;
  line_lcr_ = framing;
  char parity = 'N';
  if (framing & kLcrParity) {
    static constexpr char kParity[4] = {'O', 'E', 'M', 'S'};  // odd, even, stick mark, stick space
    parity = kParity[(framing >> 4) & 3];
  }
  wire_->SetLine(bps, 5 + (framing & kLcrWordLength), parity, (framing & kLcrTwoStopBits) ? 2 : 1);
}

void Uart8250::DriveOutputs(uint8_t old_mcr) {
  if (!wire_ || old_mcr == mcr_) return;
  auto line = [](uint8_t mcr, uint8_t bit) { return (mcr & bit) && !(mcr & kMcrLoop); };
  if (line(old_mcr, kMcrDtr) != line(mcr_, kMcrDtr)) {
    wire_->SetDtr(line(mcr_, kMcrDtr));
    if (!line(mcr_, kMcrDtr) && !wire_->HasModemLines()) LineHungUpWithoutModem();
  }
  if (line(old_mcr, kMcrRts) != line(mcr_, kMcrRts)) wire_->SetRts(line(mcr_, kMcrRts));
  ForgetLines();  // dropping DTR may have hung up; loop mode changes the lines
}

}  // namespace pc
