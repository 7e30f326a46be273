// A FOSSIL driver (revision 5) resident on the emulated PC, on interrupt 14h. DX is
// the port, counted from 0 (COM1 = 0); it moves bytes over the same wires as the
// UARTs, with a one-byte read-ahead of its own per port. Services:
//   00h set line parameters (AL: bits 7-5 speed 19200, 38400, 300, 600, 1200, 2400,
//       4800, 9600; bits 4-3 parity 01 odd, 11 even, else none; bit 2 two stop
//       bits; bits 1-0 data bits 5..8); AX = status as 03h.
//   01h transmit AL, waiting (idling) until the wire takes it; a lost carrier ends
//       the wait and the byte is dropped. AX = status as 03h; for a byte the wire
//       took at once, as the driver saw it at most 16 such bytes ago on that port
//       (never across another service on the port or an idle wait of the machine).
//       The wait gives way (see below): the byte is not sent, AH bit 7 is set
//       and bits 5 and 6 (room for output) are clear.
//   02h receive, waiting (idling) for a byte: AH = 0, AL = the byte. When the
//       carrier is lost (or nothing is attached) and nothing waits, it returns at
//       once with AH = 80h (time-out) and AL = 0, instead of waiting for ever.
//   03h status: AH line status (bit 0 a byte waits, bits 5 and 6 the wire takes
//       output now), AL modem status (bit 7 DCD, bit 6 RI, bit 4 CTS, bit 3 always).
//   04h initialise: raises DTR; AX = 1954h, BH = 05h (revision), BL = 0Ch (the
//       highest service served).
//   05h deinitialise: nothing to undo (DTR stays as it is); the port is no longer
//       watched.
//   06h DTR: AL = 0 lowers it, anything else raises it.
//   08h flush output: every byte 01h took has been handed to the wire; returns once
//       the wire takes bytes again (or the carrier is lost). The wait gives way
//       (see below) with AH bit 7 set and bits 5 and 6 clear.
// A wait of 01h or 08h for a line that takes nothing (a caller who stops reading)
// gives way, so that the program can serve the sysop's keys and bound its wait:
// at once when a key is typed on the local keyboard (the key stays in the
// buffer), else after a second of the line taking nothing. It sleeps on the line
// meanwhile (Machine::IdleOnLine).
//   0Ch read ahead: AX = FFFFh when nothing waits, else AH = 0, AL = the next byte,
//       which stays waiting.
// Between 04h and 05h the machine's idle wait also wakes on a byte arriving at
// the port, so that a door that polls 03h or 0Ch and idles sees the caller's key
// at once. Other services leave the registers as they are. A port with nothing attached
// (and any DX above 7) has no carrier, takes and drops output and never has input.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "platform/wires/wire.h"

namespace pc {

// The driver sits on the machine's bus as a device that answers no port, so that
// the machine's idle wait also wakes on the wire the driver is waiting for.
class FossilBios : public Device {
 public:
  // Takes the wires of COM1..COM8 (index 0..7); entries may be null. The wires
  // stay owned by their UARTs and must outlive the driver.
  // Nothing of it runs at a poll: it is left out of the machine's passes.
  explicit FossilBios(std::array<Wire*, 8> wires) : wires_(wires) { set_polled(false); }
  void Service(Registers* regs);

  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) override;
  // The machine is about to wait: the line may change meanwhile.
  void Idle() override;
  int WaitLimitMs() const override { return carrier_drop_unseen_ ? 0 : -1; }

 private:
  Wire* WireOf(uint16_t port) const { return port < 8 ? wires_[port] : nullptr; }
  bool InputWaiting(uint16_t port);
  uint16_t Status(uint16_t port);
  void SetParams(Wire* wire, uint8_t params);
  // Every call but a 01h whose byte went into the wire's room at once. Service
  // 01h the long way: the byte sent and the status looked at afresh; and
  // when the wire did not take `byte` at once, the wait for it. The other
  // services. Kept out of line, so that the common 01h costs only a few steps.
  [[gnu::noinline]] void ServiceLong(Registers* regs);
  [[gnu::noinline]] void TransmitLooking(Registers* regs);
  [[gnu::noinline]] void TransmitWaiting(Registers* regs, uint8_t byte);
  [[gnu::noinline]] void OtherService(Registers* regs);
  // Waits (idling) until the wire takes `byte`, which it did not take just now,
  // or the carrier is lost. REQUIRES: w is the port's wire.
  static void GiveWayStatus(Registers* regs);
  // False when the wait gave way, the byte not sent.
  bool Transmit(uint16_t port, Wire* w, uint8_t byte);
  uint16_t ReceiveWaiting(uint16_t port);
  // False when the wait gave way.
  bool FlushOutput(uint16_t port);
  // One pass of a wait: the machine's idle slice, or for a wait on the line (a
  // `line_wait_ms` of 0 or more) a sleep on it of at most that long.
  void IdleFor(int port, bool reading, int line_wait_ms = -1);
  // When a wait for the line gives way: a key typed since it began, or a second.
  class GiveWay {
   public:
    GiveWay();
    bool Due() const;
    int LeftMs() const;

   private:
    static constexpr uint64_t kGiveWayMs = 1000;
    size_t keys_;
    uint64_t until_ms_;
  };
  // A port's wire lines, asked once per look of the machine and again after a
  // byte was sent. REQUIRES: the port has a wire.
  struct Lines {
    uint64_t look = 0;  // 0: not known
    bool cts = false, carrier = false, ring = false;
  };
  const Lines& LinesOf(uint16_t port);
  bool Carrier(uint16_t port) { return LinesOf(port).carrier; }

  std::array<Wire*, 8> wires_;
  std::array<Lines, 8> lines_{};
  std::array<int, 8> read_ahead_ = {-1, -1, -1, -1, -1, -1, -1, -1};
  // 01h's status per port, answered again for the next bytes the wire takes at
  // once (sent_left_ of them; 0: looked at afresh), since the door prints a byte
  // per call and asking the wire for each would cost more than the byte.
  static constexpr uint8_t kSentStatusBytes = 64;
  std::array<uint16_t, 8> sent_status_{};
  std::array<uint8_t, 8> sent_left_{};
  std::array<bool, 8> initialised_{};  // between 04h and 05h
  // The carrier as the door last saw it in a status (03h); a port whose carrier
  // went while the machine was about to wait ends that wait at once, once, since
  // a line that is gone wakes no descriptor.
  std::array<bool, 8> seen_carrier_{};
  bool carrier_drop_unseen_ = false;
  void NoteCarrierDrops();
  int waiting_read_ = -1;   // the port a waiting service reads, or -1
  int waiting_write_ = -1;  // the port a waiting service writes, or -1
};

// Loads a FOSSIL driver over the machine's COM wires (int 14h answers from now on).
void LoadFossil(Machine* machine, std::array<Wire*, 8> wires);

}  // namespace pc
