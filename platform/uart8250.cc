#include "platform/uart8250.h"

#include <algorithm>

#include "platform/pic8259.h"

namespace pc {
namespace {

constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kIerReceived = 0x01, kIerThrEmpty = 0x02, kIerModem = 0x08;
constexpr uint8_t kIirNone = 0x01, kIirReceived = 0x04, kIirThrEmpty = 0x02, kIirModem = 0x00;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kLsrDataReady = 0x01, kLsrThrEmpty = 0x20, kLsrTxEmpty = 0x40;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrRingEnded = 0x04, kMsrDeltaDcd = 0x08;
constexpr uint32_t kUartClock = 115200;  // 1.8432 MHz / 16

}  // namespace

Uart8250::Uart8250(uint16_t base, int irq, std::unique_ptr<Wire> wire, Pic8259* pic)
    : base_(base), irq_(irq), wire_(std::move(wire)), pic_(pic) {
  // The line as the BBS left it: DTR and RTS up.
  if (wire_) {
    wire_->SetDtr(true);
    wire_->SetRts(true);
  }
  lines_ = ModemLines();
  UpdatePolled();
}

Uart8250::~Uart8250() = default;

uint8_t Uart8250::In(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port - base_) {
    case 0:
      if (lcr_ & kLcrDlab) {
        value = static_cast<uint8_t>(divisor_ & 0xFF);
      } else {
        value = rbr_;
        data_ready_ = false;  // the next byte may come in
      }
      break;
    case 1:
      value = (lcr_ & kLcrDlab) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
      break;
    case 2:
      value = static_cast<uint8_t>(PendingRequest());
      if (value == kIirThrEmpty) thre_request_ = false;
      break;
    case 3:
      value = lcr_;
      break;
    case 4:
      value = mcr_;
      break;
    case 5:
      value = 0;
      if (data_ready_) value |= kLsrDataReady;
      if (ThrEmpty()) value |= kLsrThrEmpty | kLsrTxEmpty;
      break;
    case 6:
      SampleModem();
      value = static_cast<uint8_t>(lines_ | deltas_);
      deltas_ = 0;
      break;
    case 7:
      value = scr_;
      break;
  }
  UpdateIrq();
  return value;
}

void Uart8250::Out(uint16_t port, uint8_t value) {
  // A driver that rewrites the MCR it already set (before every byte it sends)
  // changes nothing: no line moves and no request comes or goes.
  if (port - base_ == 4 && receiving_ && (value & 0x1F) == mcr_) {
    UpdatePolled();
    return;
  }
  switch (port - base_) {
    case 0:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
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
    case 1:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        break;
      }
      {
        uint8_t old = ier_;
        ier_ = value & 0x0F;
        receiving_ = true;
        // Enabling the THR-empty interrupt while THR is empty requests it at once.
        if ((ier_ & kIerThrEmpty) && !(old & kIerThrEmpty)) {
          thre_seen_ = ThrEmpty();
          thre_request_ = thre_seen_;
        }
      }
      break;
    case 3:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) ApplyLine();
      break;
    case 4: {
      uint8_t old = mcr_;
      mcr_ = value & 0x1F;
      receiving_ = true;
      DriveOutputs(old);
      break;
    }
    case 7:
      scr_ = value;
      break;
    default:  // FIFO control (an 8250 has none), LSR and MSR: not writable
      break;
  }
  UpdateIrq();
  UpdatePolled();
}

void Uart8250::Poll() {
  if (shut_down_) return;
  if (tx_count_ != 0) SendPending();
  // The wire's lines are looked at only when an enabled interrupt depends on them.
  if (ier_ & kIerThrEmpty) WatchThr();
  TakeByte();
  if (ier_ & kIerModem) SampleModem();
  UpdateIrq();
  UpdatePolled();
}

void Uart8250::WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) {
  if (!wire_ || Loop() || shut_down_) return;
  if (receiving_ && !data_ready_ && wire_->ReadFd() >= 0) read_fds->push_back(wire_->ReadFd());
  // Output waits in the transmit buffer, or a driver waits for CTS on a live line.
  bool waiting_to_send = tx_count_ != 0 || (receiving_ && !WireCts() && WireCarrier());
  if (waiting_to_send && wire_->WriteFd() >= 0) write_fds->push_back(wire_->WriteFd());
}

void Uart8250::Idle() {
  if (!wire_ || shut_down_) return;
  if (!Loop() && tx_count_ != 0) SendPending();
  wire_->Flush();
  ForgetLines();  // what went out may have made room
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
}

bool Uart8250::ThrEmpty() {
  if (Loop()) return true;  // bytes go straight back to RBR
  if (tx_count_ != 0) return false;
  if (!wire_) return true;
  return WireCts();
}

bool Uart8250::WireCts() {
  uint64_t now = look();
  if (now == 0 || cts_look_ != now) {
    cts_ = wire_->ClearToSend();
    cts_look_ = now;
  }
  return cts_;
}

bool Uart8250::WireCarrier() {
  uint64_t now = look();
  if (now == 0 || carrier_look_ != now) {
    carrier_ = wire_->Carrier();
    carrier_look_ = now;
  }
  return carrier_;
}

bool Uart8250::WireRing() {
  uint64_t now = look();
  if (now == 0 || ring_look_ != now) {
    ring_ = wire_->Ring();
    ring_look_ = now;
  }
  return ring_;
}

size_t Uart8250::SendToWire(const uint8_t* bytes, size_t size) {
  size_t sent = std::min(wire_->Send(bytes, size), size);
  ForgetLines();  // CTS may have dropped, or the line been found gone
  return sent;
}

void Uart8250::UpdatePolled() {
  set_polled(!shut_down_ && (wire_ || Loop()) && (receiving_ || tx_count_ != 0));
}

void Uart8250::WatchThr() {
  bool empty = ThrEmpty();
  if (empty && !thre_seen_) thre_request_ = true;
  thre_seen_ = empty;
}

uint8_t Uart8250::ModemLines() {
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
    if (WireCts()) v |= kMsrCts;
    if (WireRing()) v |= kMsrRi;
    if (WireCarrier()) v |= kMsrDcd;
  }
  return v;
}

void Uart8250::SampleModem() {
  uint8_t now = ModemLines();
  uint8_t changed = now ^ lines_;
  if (changed & kMsrCts) deltas_ |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas_ |= kMsrDeltaDsr;
  if (changed & kMsrDcd) deltas_ |= kMsrDeltaDcd;
  if ((lines_ & kMsrRi) && !(now & kMsrRi)) deltas_ |= kMsrRingEnded;
  lines_ = now;
}

int Uart8250::PendingRequest() {
  if (data_ready_ && (ier_ & kIerReceived)) return kIirReceived;
  if (thre_request_ && (ier_ & kIerThrEmpty)) return kIirThrEmpty;
  if (deltas_ && (ier_ & kIerModem)) return kIirModem;
  return kIirNone;
}

void Uart8250::UpdateIrq() {
  if (!pic_ || shut_down_) return;
  bool up = (mcr_ & kMcrOut2) && PendingRequest() != kIirNone;
  if (up == irq_up_) return;
  irq_up_ = up;
  pic_->SetRequest(irq_, up, this);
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

void Uart8250::TakeByte() {
  if (!receiving_ || data_ready_ || Loop() || !wire_) return;
  uint8_t b;
  if (wire_->Receive(&b, 1) == 1) {
    rbr_ = b;
    data_ready_ = true;
  }
}

void Uart8250::ApplyLine() {
  if (!wire_ || divisor_ == 0) return;
  uint32_t bps = kUartClock / divisor_;
  uint8_t framing = lcr_ & 0x3F;
  if (bps == line_bps_ && framing == line_lcr_) return;
  line_bps_ = bps;
  line_lcr_ = framing;
  char parity = 'N';
  if (framing & 0x08) {
    static constexpr char kParity[4] = {'O', 'E', 'M', 'S'};  // odd, even, stick mark, stick space
    parity = kParity[(framing >> 4) & 3];
  }
  wire_->SetLine(bps, 5 + (framing & 3), parity, (framing & 0x04) ? 2 : 1);
}

void Uart8250::DriveOutputs(uint8_t old_mcr) {
  if (!wire_ || old_mcr == mcr_) return;
  auto line = [](uint8_t mcr, uint8_t bit) { return (mcr & bit) && !(mcr & kMcrLoop); };
  if (line(old_mcr, kMcrDtr) != line(mcr_, kMcrDtr)) wire_->SetDtr(line(mcr_, kMcrDtr));
  if (line(old_mcr, kMcrRts) != line(mcr_, kMcrRts)) wire_->SetRts(line(mcr_, kMcrRts));
  ForgetLines();  // dropping DTR may have hung up; loop mode changes the lines
}

}  // namespace pc
