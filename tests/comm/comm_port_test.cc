/*
 * Drives the comm operations against emulated serial hardware and checks what reaches the line,
 * the chip registers or the FOSSIL interrupt. A test writes the node's settings into the
 * configuration record with Configure, and the operations then take driver, port and speed from
 * there: driver 1 goes to the FOSSIL, driver 2 to the UART, other values to neither. Settings
 * therefore come before CommOpen, and a second Configure redirects the calls that follow it. The
 * last fixture runs the driver check as a whole program, to see its exit code and screen.
 */
#include "comm/comm_port.h"

#include <string>

#include "comm/uart_driver.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "platform/bios/video.h"
#include "tests/comm/comm_rig.h"

namespace vellomar {

namespace {

using comm_rig::CommTest;
using comm_rig::SerialPort;
using testing_support::ScreenRow;

struct CommSettings {
  uint8_t driver = 2;
  uint8_t port = 1;
  int32_t speed = 2400;
  char parity = 'N';
  uint8_t data_bits = 8;
  uint8_t stop_bits = 1;
  uint8_t irq_override = 0;
  std::string vector_override = "";
  std::string base_override = "";
};

// Writes the node's comm settings into its BBS configuration record.
void Configure(const CommSettings& s) {
  // The offsets are the record's own layout, so they must move together with it. Each text field
  // takes one byte more than its width: 846 plus 4 gives 850, and 850 plus 6 gives 856.
  uint8_t* rec = Config().b();
  rec[845] = s.irq_override;
  PutText(rec, 846, 3, s.vector_override);
  PutText(rec, 850, 5, s.base_override);
  rec[856] = s.driver;
  rec[857] = s.port;
  PutInt32(rec, 858, s.speed);
  rec[862] = static_cast<uint8_t>(s.parity);
  rec[863] = s.data_bits;
  rec[864] = s.stop_bits;
}

// Runs every comm operation once; returns what the queries answered.
std::string RunAllOperations() {
  // One character per query in call order, so a node without a port gives "---0": nothing waiting,
  // no ring, no carrier, and a zero byte read.
  std::string answers;
  CommCheckDriver();
  CommOpen();
  answers += CommCharWaiting() ? 'W' : '-';
  answers += CommRing() ? 'R' : '-';
  answers += CommCarrier() ? 'C' : '-';
  answers += CommReadChar() == 0 ? '0' : 'x';
  CommSend("AB");
  CommSendLine("CD");
  CommFlush();
  CommHangUp();
  CommClose();
  return answers;
}

class CommPortTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    // Port 4's address, 0x2E8 on IRQ 5, is there for the override cases, which reach it while the
    // node is set to port 1.
    InstallHardware({{1, 0x3F8, 4}, {2, 0x2F8, 3}, {4, 0x2E8, 5}}, true);
    com1 = Port(1);
    com2 = Port(2);
  }

  // Replaces the emulated FOSSIL driver with one that records every call.
  void RecordFossilCalls() {
    // Function 04h must answer 1954h, the FOSSIL signature, or the driver check would find no
    // driver. FFFFh from function 0Ch means that no character waits.
    LoadFossilDouble([](pc::Registers* r) {
      if (r->ah() == 0x04) r->ax = 0x1954;
      if (r->ah() == 0x0C) r->ax = 0xFFFF;
    });
  }

  SerialPort com1, com2;
};

TEST_F(CommPortTest, NoPortMeansEveryOperationDoesNothing) {
  struct Case {
    int32_t speed;
    uint8_t driver;
  };
  // Speed 0 switches the port off whatever the driver; with a speed set, a driver other than 1 or
  // 2 does the same.
  const Case cases[] = {{0, 1}, {0, 2}, {0, 0}, {0, 3}, {2400, 0}, {2400, 3}, {2400, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " driver " << int{c.driver});
    RecordFossilCalls();
    fossil_calls.clear();
    Configure({.driver = c.driver, .speed = c.speed});
    // A waiting byte and a ringing line make a query that did reach the port answer something
    // other than "---0".
    com1.caller->Put("k");
    com1.caller->ring = true;
    uint64_t start = clock->Millis();
    EXPECT_EQ(RunAllOperations(), "---0");
    EXPECT_TRUE(fossil_calls.empty());
    EXPECT_FALSE(Uart().open);
    EXPECT_EQ(com1.uart->ier(), 0x00);
    EXPECT_EQ(com1.uart->mcr(), 0x03);
    // Divisor 12 is 9600 baud (115200 / 12). Opening at the 2400 of some cases would have left 48.
    EXPECT_EQ(com1.uart->divisor(), 12);
    // IRQ 4 arrives at interrupt 8 + 4 = 0x0C, where an opened COM1 would have its handler.
    EXPECT_EQ(pc::GetIntVec(0x0C), nullptr);
    EXPECT_EQ(com1.caller->from_pc, "");
    EXPECT_EQ(clock->Millis(), start) << "no hang-up delay";
    EXPECT_TRUE(console->notices.empty());
  }
}

TEST_F(CommPortTest, LineEndsDifferByDriver) {
  Configure({.driver = 2});
  CommOpen();
  CommSendLine("AB");
  CommSendLine("");
  CommSend("");
  CommSend("xy");
  // The UART path ends a line with LF CR, the FOSSIL path below with CR LF. An empty CommSendLine
  // still sends the line end; an empty CommSend sends nothing.
  EXPECT_EQ(com1.caller->from_pc, "AB\n\r\n\rxy");

  Configure({.driver = 1, .port = 2});
  CommCheckDriver();
  CommOpen();
  CommSendLine("AB");
  CommSendLine("");
  CommSend("");
  CommSend("xy");
  EXPECT_EQ(com2.caller->from_pc, "AB\r\n\r\nxy");
}

TEST_F(CommPortTest, UartOpenUsesTheConfiguredLineAndOverrides) {
  struct Case {
    const char* what;
    CommSettings settings;
    uint16_t base;
    uint16_t divisor;
    uint8_t lcr;
  };
  // The divisor is 115200 / speed. For 7E2 the line control byte is 0x02 (7 bits) + 0x04 (2 stop
  // bits) + 0x08 (parity on) + 0x10 (even) = 0x1E. Vector 13 is 8 + IRQ 5. Without an IRQ the
  // other overrides are ignored and COM1's base stays. 115200 becomes 49664 in 16 bits, and 115200
  // / 49664 rounds down to 2.
  const Case cases[] = {
      {"standard COM1", {.speed = 2400}, 0x3F8, 48, 0x03},
      {"COM2 7E2", {.port = 2, .speed = 19200, .parity = 'E', .data_bits = 7, .stop_bits = 2}, 0x2F8, 6, 0x1E},
      {"overrides", {.speed = 9600, .irq_override = 5, .vector_override = "13", .base_override = "$2E8"}, 0x2E8, 12, 0x03},
      {"overrides in decimal", {.speed = 9600, .irq_override = 5, .vector_override = "13", .base_override = "744"}, 0x2E8, 12, 0x03},
      {"overrides without IRQ", {.speed = 9600, .vector_override = "13", .base_override = "$2E8"}, 0x3F8, 12, 0x03},
      {"115200 arrives cut to 16 bits", {.speed = 115200}, 0x3F8, 2, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Configure(c.settings);
    CommOpen();
    ASSERT_TRUE(Uart().open);
    EXPECT_EQ(Uart().base, c.base);
    auto* uart = dynamic_cast<pc::Uart8250*>(machine->FindDevice(c.base));
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(uart->divisor(), c.divisor);
    EXPECT_EQ(uart->lcr(), c.lcr);
    EXPECT_EQ(uart->ier(), 0x01);
    CommClose();
    EXPECT_FALSE(Uart().open);
    EXPECT_EQ(uart->ier(), 0x00);
  }
}

TEST_F(CommPortTest, FossilOperationsGoToTheConfiguredPort) {
  RecordFossilCalls();
  Configure({.driver = 1, .port = 2, .speed = 2400, .parity = 'N', .data_bits = 8, .stop_bits = 1});
  CommCheckDriver();
  CommOpen();
  CommClose();  // nothing for a FOSSIL node
  CommFlush();
  CommCharWaiting();
  CommRing();
  CommCarrier();
  CommReadChar();
  ASSERT_EQ(fossil_calls.size(), 7u);
  // In 0x00A3 the top three bits, 101, select 2400 and the low two, 11, eight data bits. 0x0C00
  // comes twice because both CommCharWaiting and CommRing peek at the next character. DX counts
  // ports from 0, so port 2 is 1.
  const uint16_t expected_ax[] = {0x0400, 0x00A3, 0x0800, 0x0C00, 0x0C00, 0x0300, 0x0200};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(fossil_calls[i].in.ax, expected_ax[i]) << i;
    EXPECT_EQ(fossil_calls[i].in.dx, 1) << i;
  }
  EXPECT_FALSE(Uart().open);

  fossil_calls.clear();
  Configure({.driver = 1, .speed = 115200});  // 49664: the 19200 code
  CommOpen();
  ASSERT_EQ(fossil_calls.size(), 1u);
  EXPECT_EQ(fossil_calls[0].in.ax, 0x0003);
}

TEST_F(CommPortTest, ReceivingCarrierRingAndHangUpThroughTheUart) {
  Configure({.driver = 2});
  CommCheckDriver();  // nothing for a UART node
  EXPECT_FALSE(Uart().open);
  CommOpen();
  CallerSends(com1, "k");
  EXPECT_TRUE(CommCharWaiting());
  EXPECT_EQ(CommReadChar(), 'k');
  EXPECT_FALSE(CommCharWaiting());
  CallerSends(com1, "zz");
  // On a UART node the flush discards what was received.
  CommFlush();
  EXPECT_FALSE(CommCharWaiting());

  EXPECT_TRUE(CommCarrier());
  EXPECT_FALSE(CommRing());
  com1.caller->ring = true;
  EXPECT_TRUE(CommRing());

  uint64_t start = clock->Millis();
  CommHangUp();
  // The emulated clock moves on by the whole second for which the hang-up waits.
  EXPECT_EQ(clock->Millis() - start, 1000u);
  EXPECT_EQ(com1.caller->dtr_drops, 1);
  CommClose();
  EXPECT_TRUE(com1.caller->dtr) << "closing keeps the caller on line";
}

TEST_F(CommPortTest, ReceivingThroughTheFossil) {
  Configure({.driver = 1, .port = 2});
  CommCheckDriver();
  CommOpen();
  EXPECT_FALSE(CommCharWaiting());
  com2.caller->Put("\rq");
  // Through the FOSSIL a ring is a CR as the next character. Peeking leaves it in place, so it can
  // still be read, and with "q" next the ring is over.
  EXPECT_TRUE(CommRing());
  EXPECT_TRUE(CommCharWaiting());
  EXPECT_EQ(CommReadChar(), '\r');
  EXPECT_FALSE(CommRing());
  EXPECT_EQ(CommReadChar(), 'q');
  EXPECT_TRUE(CommCarrier());
  com2.caller->carrier = false;
  EXPECT_FALSE(CommCarrier());
}

TEST_F(CommPortTest, InitialiseLeavesTheUartClosedAndEmpty) {
  Configure({.driver = 2});
  CommOpen();
  CallerSends(com1, "abc");
  // No CommClose comes first: initialising by itself must close the port and drop the received
  // "abc".
  CommInitialise();
  EXPECT_FALSE(Uart().open);
  EXPECT_FALSE(UartCharWaiting());
}

int CheckDriverProgram() {
  CommCheckDriver();
  // Reached only when the check returns, so exit code 1 shows that the check itself ended the
  // program.
  return 0;
}

class MissingFossilTest : public testing_support::MachineTest {};

TEST_F(MissingFossilTest, FossilNodeWithoutDriverEndsWithExitCode1) {
  pc::SetTextMode(3, true);  // the door may have been on 50 lines
  Configure({.driver = 1, .port = 1, .speed = 2400});
  EXPECT_EQ(Run({"1"}, CheckDriverProgram), 1);

  // A banner of 76 characters naming the door framework and its version as every
  // other banner of the door does, then the rule and the two reasons, each line
  // ended with CR LF.
  const std::string banner = ScreenRow(1).substr(0, 76);
  EXPECT_EQ(banner, "Vellomar Door Framework v1.0" + std::string(76 - 28, ' '));
  EXPECT_EQ(std::string(kBannerLine57).rfind("Vellomar Door Framework v1.0", 0), 0u);
  EXPECT_EQ(std::string(kBannerLine73).rfind("Vellomar Door Framework v1.0", 0), 0u);
  EXPECT_EQ(ScreenRow(1).substr(76), "    ");
  EXPECT_EQ(ScreenRow(2), std::string(76, '\xC4') + "    ");
  // The two blanks after the text show that nothing of an earlier screen is left behind it.
  EXPECT_EQ(ScreenRow(3).substr(0, 27), "\xFE BBS closed with errors.  ");
  EXPECT_EQ(ScreenRow(4).substr(0, 32), "\xFE Fossil driver is not loaded.  ");
  EXPECT_EQ(pc::Video().rows, 25);
  EXPECT_EQ(pc::Video().mode, 3);
  // The cursor counts rows from 0 and ScreenRow from 1: after four lines it stands at the start of
  // the fifth.
  EXPECT_EQ(pc::Video().cursor_y, 4);
  EXPECT_EQ(pc::Video().cursor_x, 0);
  ASSERT_EQ(console->notices.size(), 4u);
  EXPECT_EQ(console->notices[0].size(), 76u);
  EXPECT_EQ(console->notices[0], banner);
  EXPECT_EQ(console->notices[1], std::string(76, '\xC4'));
  EXPECT_EQ(console->notices[2], "\xFE BBS closed with errors.");
  EXPECT_EQ(console->notices[3], "\xFE Fossil driver is not loaded.");
}

TEST_F(MissingFossilTest, UartNodeNeedsNoFossil) {
  Configure({.driver = 2, .port = 1, .speed = 2400});
  EXPECT_EQ(Run({"1"}, CheckDriverProgram), 0);
  EXPECT_TRUE(console->notices.empty());
}

}  // namespace

}  // namespace vellomar
