/*
 * Exercises the UART driver on emulated chips, with the test acting as both the door and the
 * caller. Caller bytes travel from the wire through the chip's receive register and the driver's
 * interrupt handler into a ring, and need idle passes or port accesses to move; sent bytes show up
 * in the caller's from_pc. Tests look at three places for the outcome: the chip and controller
 * registers, the interrupt vectors and the driver's own state in Uart(). Waits run on the virtual
 * clock, and whatever ends one must be scheduled before the blocking call.
 */
#include "comm/uart_driver.h"

#include <string>
#include <vector>

#include "platform/cpu/cpu.h"
#include "tests/comm/comm_rig.h"

namespace vellomar {

namespace {

using comm_rig::CommTest;
using comm_rig::SerialPort;

constexpr uint16_t kCom1 = 0x3F8;
// IRQs 0 to 7 arrive at vectors 08h to 0Fh, so IRQ 4 is 0Ch.
constexpr uint8_t kCom1Vector = 0x0C;
// A set bit masks its IRQ. B8h has bits 3, 4, 5 and 7 set, so IRQs 4 and 5, which these tests use,
// both start masked.
constexpr uint8_t kBiosMask = 0xB8;  // the controller's mask as the machine starts

// Counts runs of the driver's receive handler, which it wraps.
int g_handler_runs = 0;
// Must be filled from the vector after the port is opened and before CountingHandler takes its
// place, or the wrapper calls through null.
pc::InterruptHandler g_driver_handler = nullptr;
void CountingHandler() {
  ++g_handler_runs;
  g_driver_handler();
}

// Only its address matters: it marks the vector so that a test can tell whether close put it back.
void PreviousHandler() {}

// `n` caller bytes without XON and XOFF, all different over a stretch of 251.
std::string Stream(size_t n) {
  std::string s;
  // 251 is prime, so i * 7 passes through all of 0 to 250 before repeating. Without 11h and 13h
  // the pattern is 249 bytes long, which does not divide the ring's 8193 places, so a stretch lost
  // or repeated by a wrap shows up in the comparison.
  for (size_t i = 0; s.size() < n; ++i) {
    uint8_t b = static_cast<uint8_t>((i * 7) % 251);
    if (b != 0x11 && b != 0x13) s += static_cast<char>(b);
  }
  return s;
}

class UartDriverTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    // COM1 as standard; COM4's UART strapped to IRQ 5, for the overrides.
    InstallHardware({{1, kCom1, 4}, {4, 0x2E8, 5}}, false);
    com1 = Port(1);
  }

  // The assertion leaves only this helper when it fails; the calling test carries on with a closed
  // port.
  void Open(uint16_t speed = 2400) { ASSERT_TRUE(UartOpen(1, speed, 0, 0, 0, 8, 'N', 1)); }

  // Runs no idle pass of its own: it takes what the ring holds, and what the handler adds while it
  // is being read.
  std::string ReadAll() {
    std::string s;
    while (UartCharWaiting()) s += static_cast<char>(UartReadByte());
    return s;
  }

  SerialPort com1;
};

TEST_F(UartDriverTest, DivisorIsTheTruncatedQuotientOf115200) {
  struct Case {
    uint16_t speed;
    uint16_t divisor;
  };
  // 115200 / 16800 is 6.86 and becomes 6, 115200 / 65535 is 1.76 and becomes 1, and 49664 gives
  // 2.32, so 2.
  const Case cases[] = {
      {2400, 48}, {9600, 12}, {14400, 8}, {19200, 6}, {38400, 3}, {57600, 2}, {16800, 6},
      {300, 384}, {65535, 1},
      {static_cast<uint16_t>(115200), 2},  // 115200 reaches the driver as 49664
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ASSERT_TRUE(UartOpen(1, c.speed, 0, 0, 0, 8, 'N', 1));
    EXPECT_EQ(com1.uart->divisor(), c.divisor);
    EXPECT_EQ(com1.uart->lcr() & 0x80, 0) << "divisor latch left selected";
    // The line runs at the speed the divisor gives, not the one asked for: 16800 ends up at 19200.
    EXPECT_EQ(com1.caller->speed, 115200u / c.divisor);
  }
}

// UartOpen writes the framing before the divisor; the line is set once, at the
// speed asked for, never first at the chip's power-on 9600. Each speed on a
// machine of its own, as a door opens its port once.
class UartFirstOpenTest : public UartDriverTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(UartFirstOpenTest, SetsTheLineOnceAtTheSpeedAskedFor) {
  ASSERT_EQ(com1.caller->line_changes, 0);
  ASSERT_TRUE(UartOpen(1, GetParam(), 0, 0, 0, 7, 'E', 2));
  EXPECT_EQ(com1.caller->line_changes, 1);
  EXPECT_EQ(com1.caller->speed, GetParam());
  EXPECT_EQ(com1.caller->data_bits, 7);
  EXPECT_EQ(com1.caller->parity, 'E');
  EXPECT_EQ(com1.caller->stop_bits, 2);
}

// These speeds all divide 115200 exactly, so the line's speed can be compared with the one asked
// for. 9600 is also what the chip powers on with.
INSTANTIATE_TEST_SUITE_P(Speeds, UartFirstOpenTest, ::testing::Values(28800, 14400, 2400, 9600, 57600));

TEST_F(UartDriverTest, SpeedZeroLeavesTheDivisorAsFound) {
  ASSERT_TRUE(UartOpen(1, 0, 0, 0, 0, 8, 'N', 1));
  EXPECT_EQ(com1.uart->divisor(), 12);  // the power-on 9600
  EXPECT_TRUE(Uart().open);
}

TEST_F(UartDriverTest, LineControlFromParityStopAndDataBits) {
  struct Case {
    uint8_t data;
    char parity;
    uint8_t stop;
    uint8_t lcr;
  };
  // The byte is a sum: 02h for 7 data bits and 03h for the others, 04h for two stop bits, 08h for
  // odd parity or 18h for even. 8E2 is 03h + 04h + 18h = 1Fh.
  const Case cases[] = {
      {8, 'N', 1, 0x03}, {7, 'E', 1, 0x1A}, {8, 'O', 1, 0x0B}, {8, 'E', 2, 0x1F},
      {7, 'O', 2, 0x0E}, {8, 'e', 1, 0x03},  // only capital letters choose parity
      {7, 'o', 2, 0x06}, {5, 'N', 1, 0x03},  // 5 and 6 data bits give 8-bit words
      {6, 'E', 1, 0x1B}, {8, 'N', 3, 0x03},  // only 2 means two stop bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.data} << c.parity << int{c.stop});
    ASSERT_TRUE(UartOpen(1, 9600, 0, 0, 0, c.data, c.parity, c.stop));
    EXPECT_EQ(com1.uart->lcr(), c.lcr);
  }
}

TEST_F(UartDriverTest, OpenUnmasksTheIrqAndInstallsTheHandler) {
  Open();
  EXPECT_TRUE(Uart().open);
  EXPECT_EQ(Uart().base, kCom1);
  EXPECT_EQ(Uart().irq, 4);
  EXPECT_EQ(Uart().vector, kCom1Vector);
  // Only bit 4 is cleared, B8h becoming A8h; the other IRQs keep the state they had.
  EXPECT_EQ(pic_->mask(), kBiosMask & ~0x10);
  EXPECT_EQ(com1.uart->ier(), 0x01);
  EXPECT_EQ(com1.uart->mcr(), 0x0B);  // OUT2 added to the DTR and RTS the BBS left
  EXPECT_NE(pc::GetIntVec(kCom1Vector), nullptr);

  CallerSends(com1, "hi");
  EXPECT_EQ(ReadAll(), "hi");
  // Until the handler signals the end of interrupt, the controller holds back further requests of
  // the same or lower priority, so reception would stop after one byte.
  EXPECT_EQ(pic_->in_service(), 0) << "end of interrupt missing";
}

TEST_F(UartDriverTest, BytesTheCallerTypedBeforeOpenArriveIntact) {
  com1.caller->Put("hello");
  Open(2400);
  for (int i = 0; i < 4; ++i) pc::Idle();
  EXPECT_EQ(ReadAll(), "hello");
  EXPECT_EQ(com1.uart->divisor(), 48);
}

// The caller types one byte at the moment the divisor latch is selected.
class TypesDuringDivisorLatch : public pc::Device {
 public:
  explicit TypesDuringDivisorLatch(SerialPort port) : port_(port) {}
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Poll() override {
    // While bit 7 of the line control register is set, the base port reaches the divisor and not
    // the received byte. A handler that read it now would store part of the divisor and leave the
    // "!" behind.
    if (!typed_ && (port_.uart->lcr() & 0x80)) {
      typed_ = true;
      port_.caller->Put("!");
    }
  }

 private:
  SerialPort port_;
  bool typed_ = false;
};

TEST_F(UartDriverTest, AByteArrivingWhileTheDivisorIsSetIsReceivedIntact) {
  // Has to be on the bus before the open, the only time the latch is selected.
  machine->AddDevice(std::make_unique<TypesDuringDivisorLatch>(com1));
  Open(2400);
  for (int i = 0; i < 4; ++i) pc::Idle();
  std::string got = ReadAll();
  EXPECT_EQ(got.size(), 1u) << "divisor latch read as received data";
  EXPECT_EQ(got.substr(0, 4), "!");
}

TEST_F(UartDriverTest, IrqOverrideReplacesBaseIrqAndVectorTogether) {
  SerialPort other = Port(4);
  // The port number still says COM1, but base, IRQ and vector all point at COM4's UART.
  ASSERT_TRUE(UartOpen(1, 9600, 0x2E8, 5, 0x0D, 8, 'N', 1));
  EXPECT_EQ(Uart().base, 0x2E8);
  EXPECT_EQ(Uart().irq, 5);
  EXPECT_EQ(Uart().vector, 0x0D);
  EXPECT_EQ(other.uart->ier(), 0x01);
  EXPECT_EQ(pic_->mask(), kBiosMask & ~0x20);
  EXPECT_NE(pc::GetIntVec(0x0D), nullptr);
  EXPECT_EQ(pc::GetIntVec(kCom1Vector), nullptr);
  EXPECT_EQ(com1.uart->ier(), 0x00);  // COM1 itself is left alone
  EXPECT_EQ(com1.uart->mcr(), 0x03);
  CallerSends(other, "x");
  EXPECT_EQ(ReadAll(), "x");

  // Without an IRQ override the other two are ignored.
  ASSERT_TRUE(UartOpen(1, 9600, 0x2E8, 0, 0x0D, 8, 'N', 1));
  EXPECT_EQ(Uart().base, kCom1);
  EXPECT_EQ(Uart().vector, kCom1Vector);
}

TEST_F(UartDriverTest, SettingsWithoutAServablePortOpenNothing) {
  struct Case {
    const char* what;
    uint16_t port, base, irq, vector;
  };
  // Each row spoils one condition. Ports 0 and 9 come without overrides, IRQs 8 and 15 belong to
  // the second controller with its vectors at 70h to 77h, base 0 names no chip, and 100h does not
  // fit a one-byte vector number, where it would turn into 0.
  const Case cases[] = {
      {"port 0", 0, 0, 0, 0},
      {"port 9", 9, 0, 0, 0},
      {"IRQ 8", 1, 0x2E8, 8, 0x70},
      {"IRQ 15", 1, 0x2E8, 15, 0x77},
      {"base 0", 1, 0, 5, 0x0D},
      {"vector 100h", 1, 0x2E8, 5, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();  // a refused open still closes the port that was open
    EXPECT_FALSE(UartOpen(c.port, 9600, c.base, c.irq, c.vector, 8, 'N', 1));
    EXPECT_FALSE(Uart().open);
    EXPECT_EQ(pic_->mask(), kBiosMask);
    EXPECT_EQ(pc::GetIntVec(kCom1Vector), nullptr);
    for (int v = 0x70; v <= 0x77; ++v) EXPECT_EQ(pc::GetIntVec(static_cast<uint8_t>(v)), nullptr);
    // With no port in use the other operations do nothing, and do not wait.
    com1.caller->from_pc.clear();
    UartSendByte('A');
    UartHangUp();
    EXPECT_FALSE(UartCarrier());
    EXPECT_FALSE(UartRing());
    EXPECT_EQ(com1.caller->from_pc, "");
    EXPECT_EQ(com1.caller->dtr_drops, 0);
  }
  // A port beyond the table is served when the overrides name it completely.
  SerialPort other = Port(4);
  EXPECT_TRUE(UartOpen(9, 9600, 0x2E8, 5, 0x0D, 8, 'N', 1));
  EXPECT_EQ(other.uart->ier(), 0x01);
}

TEST_F(UartDriverTest, CloseRestoresWhatOpenFoundAndKeepsDtr) {
  // Interrupt enable, line control, modem control and controller mask get values that differ both
  // from the start state and from what open writes, so restoring them cannot be confused with
  // resetting them.
  pc::OutPort(kCom1 + 1, 0x05);
  pc::OutPort(kCom1 + 3, 0x1B);
  pc::OutPort(kCom1 + 4, 0x01);
  pc::OutPort(0x21, 0xFA);
  pc::SetIntVec(kCom1Vector, PreviousHandler);
  int drops = com1.caller->dtr_drops;

  Open();
  Open();  // reopening closes first, so the first findings survive
  UartSendByte('x');
  UartClose();
  EXPECT_FALSE(Uart().open);
  EXPECT_EQ(com1.uart->ier(), 0x05);
  EXPECT_EQ(com1.uart->lcr(), 0x1B);
  EXPECT_EQ(pic_->mask(), 0xFA);
  EXPECT_EQ(pc::GetIntVec(kCom1Vector), &PreviousHandler);
  EXPECT_EQ(com1.uart->mcr() & 0x01, 0x01);
  EXPECT_TRUE(com1.caller->dtr);
  EXPECT_EQ(com1.caller->dtr_drops, drops);

  // Closing a closed port changes nothing.
  pc::OutPort(kCom1 + 1, 0x00);
  UartClose();
  EXPECT_EQ(com1.uart->ier(), 0x00);
  EXPECT_EQ(pc::GetIntVec(kCom1Vector), &PreviousHandler);
}

TEST_F(UartDriverTest, LongStreamWrapsTheRingAndArrivesWhole) {
  Open();
  const std::string sent = Stream(20000);
  for (char c : sent) com1.caller->to_pc.push_back(static_cast<uint8_t>(c));
  std::string got;
  // The pass limit ends the loop if bytes go missing; the size check below then fails instead of
  // the test hanging.
  for (int pass = 0; pass < 10000 && got.size() < sent.size(); ++pass) {
    pc::Idle();
    // The door takes some of what waits on each pass; the ring runs full meanwhile.
    for (int i = 0; i < 1500 && UartCharWaiting(); ++i) got += static_cast<char>(UartReadByte());
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes lost or out of order";
  EXPECT_EQ(Uart().count, 0);
  // The indexes wrap at 8193, so both went round twice and stopped at 20000 - 16386 = 3614.
  EXPECT_EQ(Uart().head, 20000 % 8193);
  EXPECT_EQ(Uart().tail, 20000 % 8193);
}

TEST_F(UartDriverTest, FullRingStoresNothingMoreUntilTheDoorReads) {
  Open();
  g_driver_handler = pc::GetIntVec(kCom1Vector);
  pc::SetIntVec(kCom1Vector, CountingHandler);
  // 8192 bytes fill the ring, one stays in the receive register and two remain on the wire.
  const std::string sent = Stream(8195);
  CallerSends(com1, sent);
  EXPECT_EQ(Uart().count, 8192);
  EXPECT_TRUE(UartCharWaiting());
  EXPECT_TRUE(com1.uart->data_ready()) << "byte 8193 waits in the receive register";
  EXPECT_EQ(com1.caller->to_pc.size(), 2u);

  // Nothing spins while the ring is full: port reads and idle passes run no handler.
  g_handler_runs = 0;
  for (int i = 0; i < 200; ++i) pc::InPort(kCom1 + 5);
  for (int i = 0; i < 20; ++i) pc::Idle();
  EXPECT_EQ(g_handler_runs, 0);
  EXPECT_EQ(Uart().count, 8192);

  // One byte read makes room; the waiting byte is stored at once.
  EXPECT_EQ(UartReadByte(), static_cast<uint8_t>(sent[0]));
  EXPECT_EQ(Uart().count, 8192);
  // The read frees one place, the handler stores the byte that waited in the chip, and the chip
  // takes the next from the wire, leaving one there.
  EXPECT_EQ(com1.caller->to_pc.size(), 1u);

  std::string got = sent.substr(0, 1);
  for (int pass = 0; pass < 10 && got.size() < sent.size(); ++pass) {
    got += ReadAll();
    pc::Idle();
  }
  EXPECT_TRUE(got == sent);
  // Counted since the ring was full, when three bytes were still to be stored. A handler run for
  // every byte the door reads would come to thousands.
  EXPECT_LT(g_handler_runs, 8);
}

TEST_F(UartDriverTest, XonAndXoffSetTheHoldAndAreNeverStored) {
  Open();
  CallerSends(com1, "\x13");
  EXPECT_TRUE(Uart().xoff_hold);
  EXPECT_FALSE(UartCharWaiting());
  CallerSends(com1, "\x11");
  EXPECT_FALSE(Uart().xoff_hold);
  EXPECT_FALSE(UartCharWaiting());
  // The b ends the first hold before the XON comes, and the c ends the one set by the doubled
  // XOFF. The literals are split because b and c are hex digits.
  CallerSends(com1, "a\x13" "b\x11\x13\x13" "c");
  EXPECT_FALSE(Uart().xoff_hold);  // any other byte ends the hold
  EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(UartDriverTest, SendingWaitsOutAnXoffHold) {
  struct Case {
    const char* what;
    std::function<void(pc::MemoryWire::Side&)> caller_acts;
    bool hold_after;
    std::string stored;
  };
  // A lost carrier ends the wait but not the hold: the byte goes out with the flag still set,
  // while XON or any other byte clears it.
  const Case cases[] = {
      {"XON", [](pc::MemoryWire::Side& s) { s.to_pc.push_back(0x11); }, false, ""},
      {"another byte", [](pc::MemoryWire::Side& s) { s.to_pc.push_back('z'); }, false, "z"},
      {"carrier lost", [](pc::MemoryWire::Side& s) { s.carrier = false; }, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    com1.caller->carrier = true;
    com1.caller->from_pc.clear();
    CallerSends(com1, "\x13");
    ASSERT_TRUE(Uart().xoff_hold);
    uint64_t start = clock->Millis();
    // UartSendByte does not return while the hold lasts, so the caller's action has to be queued
    // first; it runs from the polls inside that wait.
    CallerAfter(100, [&] { c.caller_acts(*com1.caller); });
    UartSendByte('A');
    EXPECT_TRUE(script_->AllDone());
    EXPECT_GE(clock->Millis(), start + 100);
    EXPECT_EQ(com1.caller->from_pc, "A");
    EXPECT_EQ(Uart().xoff_hold, c.hold_after);
    EXPECT_EQ(ReadAll(), c.stored);
  }
}

TEST_F(UartDriverTest, SendingWaitsForCtsWhileTheCallerIsThere) {
  struct Case {
    const char* what;
    bool drop_carrier;
    std::string arrives;
  };
  // Here a lost carrier delivers nothing, since the far end still accepts no byte; the send merely
  // stops waiting.
  const Case cases[] = {{"CTS comes back", false, "A"}, {"carrier lost", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The side's contents are replaced, not the object, so the wire stays attached while carrier,
    // limit and sent bytes return to their defaults.
    UartReset();
    *com1.caller = pc::MemoryWire::Side{};
    Open();
    com1.caller->accept_limit = 0;
    uint64_t start = clock->Millis();
    CallerAfter(200, [&] {
      if (c.drop_carrier) com1.caller->carrier = false;
      else com1.caller->accept_limit = SIZE_MAX;
    });
    UartSendByte('A');
    EXPECT_TRUE(script_->AllDone());
    EXPECT_GE(clock->Millis(), start + 200);
    // The upper bound shows that the send goes on soon after the line changes and does not sit out
    // a longer fixed wait.
    EXPECT_LT(clock->Millis(), start + 400);
    EXPECT_EQ(com1.caller->from_pc, c.arrives);
    EXPECT_EQ(com1.uart->mcr(), 0x0B);
  }
}

// A modem status register that shows DCD only on one read.
class MsrScript : public pc::Device {
 public:
  MsrScript(uint16_t base, int dcd_on_read) : base_(base), dcd_on_read_(dcd_on_read) {}
  bool Handles(uint16_t port) const override { return port >= base_ && port < base_ + 8; }
  uint8_t In(uint16_t port) override {
    if (port != base_ + 6) return 0;
    ++reads;
    // DCD is bit 7. The count is raised before the comparison, so a setting of 0 never matches.
    return reads == dcd_on_read_ ? 0x80 : 0x00;
  }
  void Out(uint16_t, uint8_t) override {}
  int reads = 0;

 private:
  uint16_t base_;
  int dcd_on_read_;
};

TEST_F(UartDriverTest, CarrierIsSeenInAnyOfAThousandReads) {
  struct Case {
    int dcd_on_read;  // 0: never
    bool carrier;
    int reads;
  };
  // Reading stops at the first DCD, which makes the count equal the read that showed it; 1000 is
  // the last read that can still succeed, and 1001 is never reached.
  const Case cases[] = {{1, true, 1}, {500, true, 500}, {1000, true, 1000}, {1001, false, 1000}, {0, false, 1000}};
  uint16_t base = 0x4220;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dcd_on_read);
    auto* msr = static_cast<MsrScript*>(machine->AddDevice(std::make_unique<MsrScript>(base, c.dcd_on_read)));
    // The port is not opened: the carrier check needs no more than the base address.
    Uart().base = base;
    EXPECT_EQ(UartCarrier(), c.carrier);
    EXPECT_EQ(msr->reads, c.reads);
    // The earlier devices stay on the bus and each answers eight ports, so the next one needs a
    // range of its own.
    base = static_cast<uint16_t>(base + 8);
  }
}

TEST_F(UartDriverTest, CarrierAndRingFollowTheModemLines) {
  Open();
  EXPECT_TRUE(UartCarrier());
  EXPECT_FALSE(UartRing());
  com1.caller->ring = true;
  EXPECT_TRUE(UartRing());
  com1.caller->carrier = false;
  EXPECT_FALSE(UartCarrier());
}

TEST_F(UartDriverTest, HangUpDropsDtrForASecondAndLeavesOut2Off) {
  Open();
  UartSendByte('x');
  int drops = com1.caller->dtr_drops;
  uint64_t start = clock->Millis();
  UartHangUp();
  EXPECT_EQ(clock->Millis() - start, 1000u);
  EXPECT_EQ(com1.caller->dtr_drops, drops + 1);
  EXPECT_TRUE(com1.caller->dtr);
  EXPECT_EQ(com1.uart->mcr(), 0x03);
  EXPECT_TRUE(Uart().open);

  // Without OUT2 a received byte raises no interrupt until the next send.
  CallerSends(com1, "q");
  EXPECT_FALSE(UartCharWaiting());
  // Sending turns OUT2 on again, which lets the byte waiting in the chip raise its interrupt; no
  // idle pass is needed before reading it.
  UartSendByte('y');
  EXPECT_EQ(ReadAll(), "q");
}

TEST_F(UartDriverTest, FlushDiscardsWaitingBytesOnly) {
  Open();
  CallerSends(com1, "hello");
  EXPECT_EQ(ReadAll(), "hello");
  UartFlushInput();  // empty: nothing moves
  // Emptying the ring does not rewind it: the indexes stay where the five bytes left them.
  EXPECT_EQ(Uart().head, 5);
  EXPECT_EQ(Uart().tail, 5);
  EXPECT_EQ(Uart().count, 0);
  EXPECT_EQ(UartReadByte(), 0) << "a read with nothing waiting takes nothing";
  EXPECT_EQ(Uart().tail, 5);
  EXPECT_EQ(Uart().count, 0);

  CallerSends(com1, "abc");
  UartFlushInput();
  EXPECT_FALSE(UartCharWaiting());
  EXPECT_EQ(Uart().head, 8);
  // The flush moves the tail up to the head, 5 + 3 = 8, and leaves the head alone, so the next
  // byte is stored where the handler expects to put it.
  EXPECT_EQ(Uart().tail, 8);
  CallerSends(com1, "d");
  EXPECT_EQ(ReadAll(), "d");
}

}  // namespace

}  // namespace vellomar
