// An 8250 UART on the I/O bus, attached to a wire. Registers at base+0..+7 as the
// chip documents them (named, with their bits, in uart8250_registers.h):
//   +0 RBR (read) / THR (write); divisor latch low byte while LCR bit 7 (DLAB) is set
//   +1 IER (bit 0 received data, 1 THR empty, 2 line status, 3 modem status);
//      divisor latch high byte while DLAB is set
//   +2 IIR (read): 01h nothing pending, 04h received data, 02h THR empty, 00h modem
//      status; reading it while it reports 02h ends that request. Writes vanish (an
//      8250 has no FIFO control register).
//   +3 LCR, +4 MCR (bit 0 DTR, 1 RTS, 2 OUT1, 3 OUT2, 4 LOOP), +7 SCR
//   +5 LSR: bit 0 data ready, bit 5 THR empty, bit 6 transmitter empty
//   +6 MSR: bit 4 CTS, 5 DSR, 6 RI, 7 DCD; bits 0, 1, 3 their changes and bit 2 the
//      end of a ring since the last read of the MSR (reading clears them)
//
// The chip as the wire drives it:
// - Received bytes enter RBR one at a time, and only while RBR is free: a byte the
//   program has not read keeps the next one in the wire, so nothing is lost to an
//   overrun. Reception starts the first time the program writes IER or MCR (opens
//   the port); until then the wire is left alone, so that the FOSSIL driver can
//   read the same wire on a FOSSIL node.
// - The IRQ line at the interrupt controller is up while an enabled request is
//   pending (received data with IER bit 0, THR empty with IER bit 1, a modem status
//   change with IER bit 3) and MCR OUT2 is set; it follows the request (level).
// - THR empty (LSR bits 5, 6) means the wire can take a byte now; CTS is the wire's
//   ClearToSend(). A byte written to THR while the wire cannot take it waits in a
//   small transmit buffer and goes out when the wire takes bytes again.
// - DTR and RTS drive the wire's lines; they change only on a change of the MCR
//   bits. At power-on MCR is 03h (the BBS left DTR and RTS up, and the wire is told
//   so) and the line is 9600 bps 8N1 (divisor 12, LCR 03h).
// - The wire's speed and framing (SetLine) follow the divisor and LCR whenever the
//   LCR is written with DLAB clear and the result differs from the last one set,
//   but only once the program has written the divisor latch: the power-on divisor
//   is the chip's, not the line's, and the line keeps the speed the BBS left on it
//   until the program chooses one. A driver that writes the framing first and
//   then sets DLAB, writes the divisor and clears DLAB sets the line once, at its
//   own speed.
// - DCD is the wire's Carrier(), RI its Ring(), DSR is on while a wire is attached.
// - LOOP: THR goes straight back to RBR, CTS/DSR/RI/DCD read RTS/DTR/OUT1/OUT2, the
//   wire sees DTR and RTS off and is neither read nor written.
// - No wire attached: no carrier, CTS on, sent bytes go nowhere, nothing arrives.
// - A wire in memory (no descriptor: the tests' caller) is asked at every look of
//   the machine: what the caller put on it is seen at the next port access. A
//   line of the outside world (a wire with a descriptor) changes on its own time,
//   not with the program's port accesses: its input and modem lines are asked
//   every kLineLooks-th poll, at once after an idle pass and after the chip acted
//   on the line (a byte it could not send, DTR or loop changed), and input again
//   at once after a byte came in. Between those the chip answers from what the
//   wire last said; a byte written while the line was in fact full waits in the
//   transmit buffer, so nothing is lost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/chips/uart8250_registers.h"
#include "platform/cpu/machine.h"
#include "platform/wires/wire.h"

namespace pc {

class Pic8259;

class Uart8250 : public Device {
 public:
  // `wire` may be null: nothing attached. `pic` may be null (no IRQ line wired).
  Uart8250(uint16_t base, int irq, std::unique_ptr<Wire> wire, Pic8259* pic);
  ~Uart8250() override;

  bool Handles(uint16_t port) const override { return port >= base_ && port < base_ + 8; }
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Poll() override;
  void WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) override;
  int WaitLimitMs() const override;
  // Hands what the wire holds back to the line (the machine is about to wait).
  void Idle() override;
  // Sends what the transmit buffer still holds, as far as the wire takes it, and
  // closes the wire.
  void Shutdown() override;

  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Wire* wire() { return wire_.get(); }

  // Register values as a test sees them (without the side effects of a read).
  uint8_t ier() const { return ier_; }
  uint8_t lcr() const { return lcr_; }
  uint8_t mcr() const { return mcr_; }
  uint16_t divisor() const { return divisor_; }
  bool data_ready() const { return data_ready_; }
  bool receiving() const { return receiving_; }
  size_t transmit_pending() const { return tx_count_; }

  // Bytes THR can hold beyond what the wire took: more than this and the oldest
  // waiting byte is kept, the newest dropped (a program that ignores THR empty).
  static constexpr size_t kTransmitBuffer = 16;
  // Polls between two questions to a line of the outside world (see above).
  static constexpr int kLineLooks = 256;

 private:
  bool Loop() const { return (mcr_ & uart8250::kMcrLoop) != 0; }
  // Reads and writes off the fast paths of In and Out.
  [[gnu::noinline]] uint8_t ReadRegister(unsigned reg);
  [[gnu::noinline]] void WriteRegister(unsigned reg, uint8_t value);
  [[gnu::noinline]] void PutByte(uint8_t value);
  [[gnu::noinline]] void KeepByte(uint8_t value);
  // Works out the flags below after LCR, MCR or IER changed.
  void NoteRegisters() {
    direct_ = outside_ && !Loop();
    plain_thr_ = !(lcr_ & uart8250::kLcrDlab) && !Loop() && wire_ && !(ier_ & uart8250::kIerThrEmpty);
  }
  bool ThrEmpty();
  uint8_t ModemLines();  // MSR bits 4-7 as the lines stand now
  void SampleModem();    // records changes of the lines in the delta bits
  int PendingRequest();  // IIR value of the highest pending enabled request
  void UpdateIrq();
  void SendPending();
  void WatchThr();  // raises the THR-empty request when THR becomes empty
  void TakeByte();
  void ApplyLine();
  void DriveOutputs(uint8_t old_mcr);
  void UpdatePolled();
  // The wire's lines, asked once per look of the machine (and again after the
  // chip itself acted on the wire).
  bool WireCts();
  bool WireCarrier();
  bool WireRing();
  void AskCts(uint64_t stamp);
  void AskCarrier(uint64_t stamp);
  void AskRing(uint64_t stamp);
  uint8_t WorkOutModemLines();  // ModemLines() from the wire
  void ForgetLines() {
    cts_look_ = carrier_look_ = ring_look_ = modem_look_ = 0;
    input_due_ = true;
    Wake();
  }
  // Whether the machine's polls have work until the line's next round: none for a
  // line of the outside world with nothing to send, no input asked for and no
  // interrupt that follows THR or the modem lines.
  bool Quiet() const {
    return outside_ && tx_count_ == 0 && !input_due_ && (ier_ & (uart8250::kIerThrEmpty | uart8250::kIerModem)) == 0 && !shut_down_;
  }
  // The stamp under which what the wire said lasts: the line's round of polls for
  // a line of the outside world, else the machine's look (0, nothing lasts, off a
  // bus).
  uint64_t LineStamp() const { return outside_ ? round_ : look(); }
  size_t SendToWire(const uint8_t* bytes, size_t size);
  // The open chip serves its ports straight from the machine (Device::ServeDirect),
  // worked out again at the end of every call that may change what it says (a
  // port access off the direct way, a poll, an idle pass):
  //  - the LSR and MSR as a read would answer them now without changing anything;
  //  - the MCR as set, whose rewrite changes nothing once the port is open;
  //  - the wire, while a byte written to THR is a byte for it and nothing else:
  //    polled sending on a line of the outside world (plain_thr_), nothing
  //    waiting in the transmit buffer, no THR-empty request to end and no
  //    request line up; the byte then goes into the room the wire offers.
  void KeepStatusReady() {
    using namespace uart8250;
    served_.ready[kLsr] = (direct_ && tx_count_ == 0 && cts_look_ == round_)
                              ? static_cast<int16_t>((data_ready_ ? kLsrDataReady : 0) |
                                                     (cts_ ? kLsrThrEmpty | kLsrTxEmpty : 0))
                              : int16_t{-1};
    served_.ready[kMsr] =
        (direct_ && modem_look_ == round_ && modem_ == lines_ && deltas_ == 0) ? int16_t{lines_} : int16_t{-1};
    served_.unchanged[kMcr] = receiving_ && !shut_down_ ? int16_t{mcr_} : int16_t{-1};
    served_.thr_room = (plain_thr_ && outside_ && tx_count_ == 0 && !thre_request_ && !thre_seen_ && !irq_up_ &&
                        !shut_down_)
                           ? wire_.get()
                           : nullptr;
  }
  // The program opened the chip: its ports go the direct way.
  void Opened();

  uint16_t base_;
  int irq_;
  std::unique_ptr<Wire> wire_;
  Pic8259* pic_;

  // The registers as the program reads and writes them (uart8250_registers.h),
  // and the chip's own state behind them.
  uint8_t rbr_ = 0, ier_ = 0, lcr_ = 0x03, mcr_ = 0x03, scr_ = 0;
  uint16_t divisor_ = 12;
  bool divisor_written_ = false;  // the program has chosen a speed
  bool data_ready_ = false;
  bool receiving_ = false;    // the program has opened the port
  bool thre_request_ = false;  // THR-empty interrupt pending
  bool thre_seen_ = true;      // THR empty at the last look (for its request)
  uint8_t lines_ = 0;         // MSR bits 4-7 at the last sample
  uint8_t deltas_ = 0;        // MSR bits 0-3 since the last read
  // The carrier went while the machine was about to wait (a send found the line
  // gone) and the program has not sampled the lines since: the wait ends at once,
  // once, since nothing else may wake it. Cleared by the next sample.
  bool carrier_drop_unseen_ = false, carrier_drop_told_ = false;
  void NoteCarrierDrop();
  // The transmit buffer: tx_count_ bytes from tx_head_ on, in a ring.
  std::array<uint8_t, kTransmitBuffer> tx_{};
  size_t tx_head_ = 0, tx_count_ = 0;
  bool irq_up_ = false;  // the request line as last given to the controller
  // The speed and framing last given to the wire (0 bps: none yet).
  uint32_t line_bps_ = 0;
  uint8_t line_lcr_ = 0;
  bool shut_down_ = false;

  // What the chip keeps of its wire between two questions to it, and the
  // schedule of those questions (none of it is a register):
  bool cts_ = false, carrier_ = false, ring_ = false;
  uint64_t cts_look_ = 0, carrier_look_ = 0, ring_look_ = 0;  // 0: not known
  uint8_t modem_ = 0;         // ModemLines() as last worked out from the wire
  uint64_t modem_look_ = 0;   // ... under this stamp (0: not known)
  bool outside_ = false;   // the wire is a line of the outside world (has a descriptor)
  uint64_t round_ = 1;     // its round of polls, counted every kLineLooks polls
  int polls_left_ = kLineLooks;  // polls until the next round
  bool input_due_ = true;  // ask it for input at the next poll
  // What the registers allow the machine to answer without the chip
  // (NoteRegisters), and the answers themselves (KeepStatusReady):
  // not in loop mode on a line of the outside world: LSR and MSR may answer from
  // the line's last round;
  bool direct_ = false;
  // a write to +0 is a byte for the wire that only the THR-empty request could
  // follow: DLAB clear, not in loop mode, a wire attached, that interrupt off.
  bool plain_thr_ = false;
  DirectPorts served_;
};

}  // namespace pc
