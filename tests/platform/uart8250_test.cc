#include "platform/chips/uart8250.h"

#include <string>
#include <vector>

#include "platform/cpu/cpu.h"
#include "platform/chips/memory_ports.h"
#include "platform/chips/pic8259.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;

constexpr uint16_t kBase = 0x3F8;  // COM1, IRQ 4, vector 0Ch
constexpr uint16_t kRbr = kBase, kIer = kBase + 1, kIir = kBase + 2, kLcr = kBase + 3, kMcr = kBase + 4,
                   kLsr = kBase + 5, kMsr = kBase + 6, kScr = kBase + 7;

// What the test's receive handler saw. A plain function is what a vector holds.
std::string g_received;
int g_handler_calls = 0;
size_t g_capacity = SIZE_MAX;  // the handler leaves the byte in RBR while it holds this many

void ReceiveHandler() {
  ++g_handler_calls;
  if (g_received.size() < g_capacity) g_received += static_cast<char>(pc::InPort(kRbr));
  pc::OutPort(0x20, 0x20);
}

class UartTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    side = pc::AttachMemoryWire(machine.get(), 1, /*fossil=*/false);
    uart = dynamic_cast<pc::Uart8250*>(machine->FindDevice(kBase));
    pic = dynamic_cast<pc::Pic8259*>(machine->FindDevice(0x20));
    ASSERT_NE(uart, nullptr);
    ASSERT_NE(pic, nullptr);
    g_received.clear();
    g_handler_calls = 0;
    g_capacity = SIZE_MAX;
  }

  // The port opened as an interrupt-driven driver opens it.
  void OpenForInterrupts() {
    pc::SetIntVec(0x0C, ReceiveHandler);
    pc::OutPort(kLcr, 0x03);
    pc::OutPort(0x21, pc::InPort(0x21) & ~0x10);
    pc::OutPort(kIer, 0x01);
    pc::OutPort(kMcr, 0x0B);
  }

  std::shared_ptr<pc::MemoryWire::Side> side;
  pc::Uart8250* uart = nullptr;
  pc::Pic8259* pic = nullptr;
};

TEST_F(UartTest, DivisorLatchSitsBehindDlabAndSetsTheWireSpeed) {
  struct Case {
    uint16_t divisor;
    uint32_t bps;
  } cases[] = {{48, 2400}, {12, 9600}, {6, 19200}, {3, 38400}, {2, 57600}, {0x180, 300}, {1, 115200}};
  pc::OutPort(kIer, 0x05);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bps);
    pc::OutPort(kLcr, 0x83);
    pc::OutPort(kRbr, c.divisor & 0xFF);
    pc::OutPort(kIer, c.divisor >> 8);
    EXPECT_EQ(pc::InPort(kRbr), c.divisor & 0xFF);
    EXPECT_EQ(pc::InPort(kIer), c.divisor >> 8);
    pc::OutPort(kLcr, 0x03);
    EXPECT_EQ(uart->divisor(), c.divisor);
    EXPECT_EQ(side->speed, c.bps);
    EXPECT_EQ(pc::InPort(kIer), 0x05);  // IER is untouched behind the latch
  }
  EXPECT_EQ(side->from_pc, "");  // divisor bytes never reach the wire
}

TEST_F(UartTest, LineControlFramingReachesTheWireOncePerChange) {
  struct Case {
    uint8_t lcr;
    int data_bits;
    char parity;
    int stop_bits;
  } cases[] = {
      {0x03, 8, 'N', 1}, {0x1A, 7, 'E', 1}, {0x0E, 7, 'O', 2}, {0x00, 5, 'N', 1},
      {0x01, 6, 'N', 1}, {0x2B, 8, 'M', 1}, {0x3B, 8, 'S', 1}, {0x47, 8, 'N', 2},  // 47h: break bit ignored
  };
  // The program has chosen a speed (2400).
  pc::OutPort(kLcr, 0x83);
  pc::OutPort(kRbr, 48);
  pc::OutPort(kIer, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lcr));
    pc::OutPort(kLcr, c.lcr);
    EXPECT_EQ(pc::InPort(kLcr), c.lcr);
    EXPECT_EQ(side->data_bits, c.data_bits);
    EXPECT_EQ(side->parity, c.parity);
    EXPECT_EQ(side->stop_bits, c.stop_bits);
  }
  // Setting DLAB, a new divisor and clearing DLAB is one change of the line.
  int before = side->line_changes;
  pc::OutPort(kLcr, 0x83);
  pc::OutPort(kRbr, 0x80);
  pc::OutPort(kIer, 0x01);
  pc::OutPort(kLcr, 0x03);
  pc::OutPort(kLcr, 0x03);
  EXPECT_EQ(side->line_changes, before + 1);
  EXPECT_EQ(side->speed, 300u);
}

// The power-on divisor is not the line's: until the program writes the divisor
// latch the line keeps what the BBS left on it, and a driver that writes the
// framing before the divisor sets the line once, at its own speed.
TEST_F(UartTest, TheLineIsSetOnceTheProgramChoosesASpeed) {
  pc::OutPort(kLcr, 0x1A);  // 7E1 at the power-on divisor
  pc::OutPort(kLcr, 0x03);
  pc::OutPort(kIer, 0x01);
  pc::OutPort(kMcr, 0x0B);
  EXPECT_EQ(side->line_changes, 0) << "nothing set at the power-on 9600";
  EXPECT_EQ(side->speed, 0u);
  pc::OutPort(kLcr, 0x83);
  pc::OutPort(kRbr, 4);  // 28800
  pc::OutPort(kIer, 0);
  EXPECT_EQ(side->line_changes, 0) << "not while DLAB is set";
  pc::OutPort(kLcr, 0x1B);
  EXPECT_EQ(side->line_changes, 1);
  EXPECT_EQ(side->speed, 28800u);
  EXPECT_EQ(side->data_bits, 8);
  EXPECT_EQ(side->parity, 'E');
  // From then on the framing follows every change of the LCR.
  pc::OutPort(kLcr, 0x03);
  EXPECT_EQ(side->line_changes, 2);
  EXPECT_EQ(side->parity, 'N');
  EXPECT_EQ(side->speed, 28800u);
}

TEST_F(UartTest, RegistersReadBackAsTheChipKeepsThem) {
  struct Case {
    uint16_t port;
    uint8_t written, read;
  } cases[] = {
      {kIer, 0x01, 0x01}, {kIer, 0xFF, 0x0F}, {kIer, 0x00, 0x00}, {kLcr, 0x1B, 0x1B}, {kLcr, 0x03, 0x03},
      {kMcr, 0x0B, 0x0B}, {kMcr, 0xEB, 0x0B}, {kMcr, 0x00, 0x00}, {kScr, 0x5A, 0x5A},
  };
  EXPECT_EQ(pc::InPort(kMcr), 0x03);  // DTR and RTS as the BBS left them
  EXPECT_EQ(pc::InPort(kLcr), 0x03);
  EXPECT_EQ(pc::InPort(kIir), 0x01);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.port << " " << int(c.written));
    pc::OutPort(c.port, c.written);
    EXPECT_EQ(pc::InPort(c.port), c.read);
  }
  EXPECT_EQ(pc::InPort(0x3F0), 0xFF);  // nothing answers outside the chip
}

TEST_F(UartTest, ModemControlDrivesDtrAndRtsOnChangesOnly) {
  EXPECT_TRUE(side->dtr);
  EXPECT_TRUE(side->rts);
  struct Case {
    uint8_t mcr;
    bool dtr, rts;
    int drops;
  } cases[] = {
      {0x0B, true, true, 0}, {0x08, false, false, 1}, {0x08, false, false, 1}, {0x01, true, false, 1},
      {0x00, false, false, 2}, {0x03, true, true, 2}, {0x13, false, false, 3},  // loop: lines off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mcr));
    pc::OutPort(kMcr, c.mcr);
    EXPECT_EQ(side->dtr, c.dtr);
    EXPECT_EQ(side->rts, c.rts);
    EXPECT_EQ(side->dtr_drops, c.drops);
  }
}

TEST_F(UartTest, ReceivedBytesEnterRbrOneAtATimeOnceThePortIsOpened) {
  side->Put("AB");
  // Untouched chip: the wire is left alone (a FOSSIL driver may be reading it).
  EXPECT_EQ(pc::InPort(kLsr) & 0x01, 0);
  EXPECT_EQ(pc::InPort(kLcr), 0x03);
  EXPECT_EQ(side->to_pc.size(), 2u);

  pc::OutPort(kIer, 0x00);  // the program opens the port
  EXPECT_EQ(pc::InPort(kLsr) & 0x01, 0x01);
  EXPECT_EQ(side->to_pc.size(), 1u);  // the second byte waits in the wire
  for (int i = 0; i < 5; ++i) pc::InPort(kLsr);
  EXPECT_EQ(side->to_pc.size(), 1u);
  EXPECT_EQ(pc::InPort(kRbr), 'A');
  EXPECT_EQ(pc::InPort(kLsr) & 0x01, 0x01);
  EXPECT_EQ(pc::InPort(kRbr), 'B');
  EXPECT_EQ(pc::InPort(kLsr) & 0x01, 0);
  EXPECT_EQ(pc::InPort(kRbr), 'B');  // RBR keeps its last byte, data ready stays clear
  EXPECT_EQ(pc::InPort(kLsr) & 0x01, 0);
}

TEST_F(UartTest, TransmitHoldsBytesTheWireCannotTakeYet) {
  pc::OutPort(kLcr, 0x03);
  side->accept_limit = 2;
  for (char c : std::string("xy")) {
    EXPECT_EQ(pc::InPort(kLsr) & 0x60, 0x60);
    EXPECT_EQ(pc::InPort(kMsr) & 0x10, 0x10);
    pc::OutPort(kRbr, static_cast<uint8_t>(c));
  }
  EXPECT_EQ(side->from_pc, "xy");
  EXPECT_EQ(pc::InPort(kLsr) & 0x60, 0);   // the caller stopped taking bytes
  EXPECT_EQ(pc::InPort(kMsr) & 0x10, 0);   // CTS off
  for (int i = 0; i < 20; ++i) pc::OutPort(kRbr, static_cast<uint8_t>('a' + i));  // written anyway
  EXPECT_EQ(uart->transmit_pending(), pc::Uart8250::kTransmitBuffer);
  EXPECT_EQ(side->from_pc, "xy");

  side->accept_limit = 5;
  pc::InPort(kLsr);
  EXPECT_EQ(side->from_pc, "xyabcde");
  EXPECT_EQ(pc::InPort(kLsr) & 0x60, 0);
  side->accept_limit = SIZE_MAX;
  EXPECT_EQ(pc::InPort(kLsr) & 0x60, 0x60);
  EXPECT_EQ(side->from_pc, "xyabcdefghijklmnop");  // the first 16 written, in order
}

TEST_F(UartTest, ModemStatusFollowsTheWireWithDeltaBitsClearedOnRead) {
  struct Step {
    const char* what;
    void (*change)(pc::MemoryWire::Side*);
    uint8_t first_read, second_read;
  } steps[] = {
      {"as attached", [](pc::MemoryWire::Side*) {}, 0xB0, 0xB0},
      {"carrier lost", [](pc::MemoryWire::Side* s) { s->carrier = false; }, 0x38, 0x30},
      {"ring on", [](pc::MemoryWire::Side* s) { s->ring = true; }, 0x70, 0x70},
      {"ring ends", [](pc::MemoryWire::Side* s) { s->ring = false; }, 0x34, 0x30},
      {"caller stops reading", [](pc::MemoryWire::Side* s) { s->accept_limit = 0; }, 0x21, 0x20},
      {"carrier and CTS back",
       [](pc::MemoryWire::Side* s) {
         s->carrier = true;
         s->accept_limit = SIZE_MAX;
       },
       0xB9, 0xB0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(side.get());
    EXPECT_EQ(pc::InPort(kMsr), s.first_read);
    EXPECT_EQ(pc::InPort(kMsr), s.second_read);
  }
  EXPECT_EQ(pc::InPort(0x2F8 + 6), 0x10);  // COM2 has nothing attached: CTS only, no carrier
}

TEST_F(UartTest, LoopbackReturnsSentBytesAndModemLinesFromMcr) {
  side->Put("W");
  pc::OutPort(kMcr, 0x10 | 0x01 | 0x08);  // loop, DTR, OUT2
  EXPECT_EQ(pc::InPort(kMsr) & 0xF0, 0x20 | 0x80);  // DSR from DTR, DCD from OUT2
  pc::OutPort(kRbr, 'Q');
  EXPECT_EQ(pc::InPort(kLsr) & 0x61, 0x61);
  EXPECT_EQ(pc::InPort(kRbr), 'Q');
  EXPECT_EQ(side->from_pc, "");
  EXPECT_EQ(side->to_pc.size(), 1u);  // the wire is not read in loopback
  pc::OutPort(kMcr, 0x0B);
  EXPECT_EQ(pc::InPort(kRbr), 'W');
}

TEST_F(UartTest, InterruptIdentificationInPriorityOrder) {
  pc::DisableInterrupts();
  pc::OutPort(kIer, 0x0F);
  EXPECT_EQ(pc::InPort(kIir), 0x02);  // THR empty, requested as the interrupt was enabled
  EXPECT_EQ(pc::InPort(kIir), 0x01);  // reading the IIR ended that request
  side->Put("z");
  EXPECT_EQ(pc::InPort(kIir), 0x04);
  EXPECT_EQ(pc::InPort(kIir), 0x04);  // data ready holds until RBR is read
  pc::InPort(kRbr);
  EXPECT_EQ(pc::InPort(kIir), 0x01);
  side->carrier = false;
  EXPECT_EQ(pc::InPort(kIir), 0x00);  // modem status change
  pc::InPort(kMsr);
  EXPECT_EQ(pc::InPort(kIir), 0x01);
  pc::OutPort(kRbr, 'k');  // THR empties again once the wire took the byte
  EXPECT_EQ(pc::InPort(kIir), 0x02);
}

TEST_F(UartTest, ReceiveInterruptRunsOnlyWhenEveryGateIsOpen) {
  struct Case {
    const char* what;
    uint8_t ier, mcr;
    bool unmask, interrupts_on;
    bool runs;
  } cases[] = {
      {"all open", 0x01, 0x0B, true, true, true},
      {"IER bit 0 clear", 0x00, 0x0B, true, true, false},
      {"OUT2 clear", 0x01, 0x03, true, true, false},
      {"masked at the 8259", 0x01, 0x0B, false, true, false},
      {"interrupts disabled", 0x01, 0x0B, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_received.clear();
    g_handler_calls = 0;
    pc::DisableInterrupts();
    pc::SetIntVec(0x0C, ReceiveHandler);
    pc::OutPort(0x21, c.unmask ? 0xA8 : 0xB8);
    pc::OutPort(kIer, c.ier);
    pc::OutPort(kMcr, c.mcr);
    if (c.interrupts_on) pc::EnableInterrupts();
    side->Put("k");
    pc::InPort(kScr);  // a platform call: interrupts are delivered here
    pc::Idle();
    EXPECT_EQ(g_received, c.runs ? "k" : "");
    EXPECT_EQ(g_handler_calls, c.runs ? 1 : 0);
    // Opening the last gate delivers the waiting byte.
    pc::OutPort(0x21, 0xA8);
    pc::OutPort(kIer, 0x01);
    pc::OutPort(kMcr, 0x0B);
    pc::EnableInterrupts();
    EXPECT_EQ(g_received, "k");
    EXPECT_EQ(pic->in_service(), 0);
  }
}

TEST_F(UartTest, StreamArrivesCompleteAndInOrderThroughHandlerAndRbr) {
  struct Case {
    const char* what;
    size_t capacity;  // what the handler may hold before the main line takes it out
  } cases[] = {{"handler keeps up", SIZE_MAX}, {"handler's buffer fills up", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sent;
    for (int i = 0; i < 20000; ++i) sent += static_cast<char>((i * 7 + i / 256) & 0xFF);
    side->Put(sent);
    g_capacity = c.capacity;
    g_received.clear();
    OpenForInterrupts();
    std::string got;
    for (int pass = 0; pass < 100000 && got.size() < sent.size(); ++pass) {
      pc::Idle();
      got += g_received;  // the main line empties the handler's buffer
      g_received.clear();
    }
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_TRUE(side->to_pc.empty());
  }
}

}  // namespace

namespace {

// The carrier goes while the machine is about to wait (a send finds the line
// gone): nothing else would wake the wait, so it ends at once, once; the next
// wait, with the loss still unread by the program, sleeps its full time.
TEST_F(UartTest, ACarrierLostAsTheMachineWaitsEndsTheWaitOnce) {
  OpenForInterrupts();
  ASSERT_TRUE(pc::InPort(kMsr) & 0x80);  // the program has seen the carrier
  side->carrier = false;
  const uint64_t before = clock->Millis();
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), before);
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), before + 60000);
  EXPECT_FALSE(pc::InPort(kMsr) & 0x80);
}

// A line of the outside world (it has a descriptor) that offers room for
// `room` bytes at a time, as the buffering wire does: what the chip stores there
// and what it sends, in order, with the sends counted.
class RoomLine : public pc::Wire {
 public:
  explicit RoomLine(size_t room) : room_(room) { Offer(); }
  size_t Receive(uint8_t*, size_t) override {
    Absorb();
    return 0;
  }
  size_t Send(const uint8_t* bytes, size_t size) override {
    Absorb();
    ++sends;
    taken.append(reinterpret_cast<const char*>(bytes), size);
    Offer();
    return size;
  }
  bool Carrier() override {
    Absorb();
    return true;
  }
  bool ClearToSend() override {
    Absorb();
    return true;
  }
  int ReadFd() const override { return 0; }
  std::string Taken() {
    Absorb();
    return taken;
  }
  std::string taken;
  int sends = 0;

 private:
  void Offer() {
    buffer_.assign(room_, 0);
    put_ = from_ = buffer_.data();
    put_end_ = put_ + room_;
  }
  void Absorb() {
    taken.append(reinterpret_cast<const char*>(from_), static_cast<size_t>(put_ - from_));
    from_ = put_;
  }
  size_t room_;
  std::vector<uint8_t> buffer_;
  uint8_t* from_ = nullptr;
};

// A driver that polls LSR and writes THR puts its bytes straight into the room the
// line offers (one send per room used up instead of one per byte), in order; once
// the THR-empty interrupt is on, every THR write goes through the chip again,
// which raises that request anew when THR empties.
TEST_F(MachineTest, ThrBytesGoIntoTheRoomTheLineOffersUntilTheThrInterruptIsOn) {
  auto owned = std::make_unique<RoomLine>(10);
  RoomLine* line = owned.get();
  constexpr uint16_t kCom2 = 0x2F8;
  machine->AddDevice(std::make_unique<pc::Uart8250>(kCom2, 3, std::move(owned), nullptr));
  pc::OutPort(kCom2 + 3, 0x03);
  pc::OutPort(kCom2 + 1, 0x01);
  pc::OutPort(kCom2 + 4, 0x0B);
  std::string sent;
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(pc::InPort(kCom2 + 5) & 0x20, 0x20);
    pc::OutPort(kCom2 + 4, 0x0B);  // rewritten before every byte, as drivers do
    const char c = static_cast<char>('!' + i);
    pc::OutPort(kCom2, static_cast<uint8_t>(c));
    sent += c;
  }
  EXPECT_EQ(line->Taken(), sent);
  EXPECT_LE(line->sends, 7) << "60 bytes through rooms of 10";

  pc::OutPort(kCom2 + 1, 0x03);  // THR empty interrupt on
  EXPECT_EQ(pc::InPort(kCom2 + 2), 0x02);
  EXPECT_EQ(pc::InPort(kCom2 + 2), 0x01) << "reading IIR ended the request";
  pc::OutPort(kCom2, 'z');
  EXPECT_EQ(pc::InPort(kCom2 + 2), 0x02) << "THR emptied again";
  EXPECT_EQ(line->Taken(), sent + "z");
}

}  // namespace

}  // namespace vellomar
