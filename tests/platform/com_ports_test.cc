#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "platform/bios/video.h"
#include "platform/chips/com_ports.h"
#include "platform/boot.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/process.h"
#include "platform/chips/uart8250.h"
#include "platform/wires/wire_open.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;

class ComPortsTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ClearSettings();
  }
  void TearDown() override {
    ClearSettings();
    MachineTest::TearDown();
  }
  static void ClearSettings() {
    unsetenv("DOOR_FOSSIL");
    for (int n = 1; n <= 8; ++n) {
      std::string name = "DOOR_COM" + std::to_string(n);
      unsetenv(name.c_str());
      unsetenv((name + "_BASE").c_str());
      unsetenv((name + "_IRQ").c_str());
    }
  }
  pc::Uart8250* UartAt(uint16_t base) { return dynamic_cast<pc::Uart8250*>(machine->FindDevice(base)); }
};

TEST_F(ComPortsTest, StandardPortsWithNothingAttached) {
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  struct Port {
    uint16_t base;
    int irq;
  } ports[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};
  for (const Port& p : ports) {
    SCOPED_TRACE(p.base);
    pc::Uart8250* uart = UartAt(p.base);
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(uart->irq(), p.irq);
    // Nothing attached: no carrier, no descriptor to wait on, every byte goes nowhere.
    ASSERT_NE(uart->wire(), nullptr);
    EXPECT_FALSE(uart->wire()->Carrier());
    EXPECT_EQ(uart->wire()->ReadFd(), -1);
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(uart->wire()->Send(bytes, 3), 3u);
    EXPECT_EQ(pc::InPort(p.base + 6) & 0x80, 0);  // no carrier
  }
  EXPECT_EQ(pc::InPort(0x21), 0xB8);  // the 8259 answers
  EXPECT_TRUE(machine->has_fossil());
  pc::Registers r;
  r.set_ah(0x04);
  pc::Intr(0x14, &r);
  EXPECT_EQ(r.ax, 0x1954);
}

// The first byte a driver sends on a port without a wire tells the sysop; in the
// middle of the door's output the line stands on a row of its own and the local
// screen goes on where it was.
TEST_F(ComPortsTest, TheNoWireNoticeStandsOnARowOfItsOwn) {
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  const std::string prompt = "." + std::string(77, '-') + ".";
  pc::CrtWrite(prompt.data(), prompt.size());
  const uint8_t esc = 27;
  ASSERT_EQ(UartAt(0x3F8)->wire()->Send(&esc, 1), 1u);
  EXPECT_EQ(testing_support::ScreenRow(1), prompt + " ");
  EXPECT_EQ(testing_support::ScreenRow(2).rfind("\xFE COM1 at 3F8h has no wire", 0), 0u)
      << testing_support::ScreenRow(2);
  EXPECT_EQ(pc::WhereX(), 80);
  EXPECT_EQ(pc::WhereY(), 1);
  ASSERT_FALSE(console->notices.empty());
  EXPECT_EQ(console->notices.back().rfind("\xFE COM1 at 3F8h has no wire", 0), 0u);
}

TEST_F(ComPortsTest, FossilSetting) {
  struct Case {
    const char* value;
    bool ok, fossil;
  } cases[] = {{"on", true, true}, {"off", true, false}, {"yes", false, false}, {"ON", false, false},
               {"0", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    pc::Machine m(std::make_unique<pc::VirtualClock>(), std::make_unique<testing_support::RecordingConsole>());
    setenv("DOOR_FOSSIL", c.value, 1);
    std::string error;
    EXPECT_EQ(pc::AttachComPorts(&m, &error), c.ok);
    EXPECT_EQ(m.has_fossil(), c.fossil);
    if (!c.ok) {
      EXPECT_EQ(error, std::string("DOOR_FOSSIL must be on or off, not \"") + c.value + "\"");
      EXPECT_TRUE(m.devices().empty());
    }
  }
}

TEST_F(ComPortsTest, WireErrorsNameThePort) {
  std::string expected;
  ASSERT_EQ(pc::OpenWire("fd:x", &expected), nullptr);
  setenv("DOOR_COM3", "fd:x", 1);
  std::string error;
  EXPECT_FALSE(pc::AttachComPorts(machine.get(), &error));
  EXPECT_EQ(error, "COM3: " + expected);
  EXPECT_TRUE(machine->devices().empty());
}

TEST_F(ComPortsTest, AttachedWireCarriesTheUartsBytes) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  setenv("DOOR_COM2", ("fd:" + std::to_string(fds[0])).c_str(), 1);
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  ASSERT_NE(UartAt(0x2F8)->wire(), nullptr);
  EXPECT_FALSE(UartAt(0x3F8)->wire()->Carrier());  // nothing attached to COM1
  pc::OutPort(0x2F8 + 3, 0x03);
  pc::OutPort(0x2F8, 'V');
  char c = 0;
  EXPECT_EQ(read(fds[1], &c, 1), 1);
  EXPECT_EQ(c, 'V');
  machine->Shutdown();
  close(fds[0]);
  close(fds[1]);
}

TEST_F(ComPortsTest, BaseAndIrqOverrides) {
  setenv("DOOR_COM1_BASE", "2E8", 1);
  setenv("DOOR_COM1_IRQ", "5", 1);
  setenv("DOOR_COM2_BASE", "0x4300", 1);
  setenv("DOOR_COM3_IRQ", "7h", 1);
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  EXPECT_EQ(UartAt(0x3F8), nullptr);    // COM1 moved away
  EXPECT_EQ(pc::InPort(0x3F8 + 5), 0xFF);  // an empty bus answers there
  EXPECT_EQ(UartAt(0x2E8)->irq(), 5);      // and took COM4's place
  EXPECT_EQ(UartAt(0x4300)->irq(), 3);
  EXPECT_EQ(UartAt(0x2F8), nullptr);
  EXPECT_EQ(UartAt(0x3E8)->irq(), 7);
}

// The machine's poll passes cost only the chips in use: on a bus just attached
// (a port moved onto another's address, so that its wire waits aside) no chip is
// polled until a program opens a port, and the machine then skips the passes
// in which the open UART rests.
TEST_F(ComPortsTest, OnlyAnOpenUartIsPolled) {
  setenv("DOOR_COM1_BASE", "2F8", 1);  // COM1 at COM2's address: COM2's wire waits aside
  setenv("DOOR_COM1_IRQ", "3", 1);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  setenv("DOOR_COM3", ("fd:" + std::to_string(fds[0])).c_str(), 1);
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  for (const auto& d : machine->devices()) EXPECT_FALSE(d->polled()) << typeid(*d).name();
  pc::OutPort(0x3E8 + 1, 0x01);  // COM3 opened: its received-data interrupt on
  for (const auto& d : machine->devices()) EXPECT_EQ(d->polled(), d.get() == UartAt(0x3E8)) << typeid(*d).name();
  machine->Shutdown();
  close(fds[0]);
  close(fds[1]);
}

TEST_F(ComPortsTest, BadOverrides) {
  struct Case {
    const char* name;
    const char* value;
    const char* error;
  } cases[] = {
      {"DOOR_COM1_BASE", "xyz", "COM1: DOOR_COM1_BASE must be a hexadecimal port address, not \"xyz\""},
      {"DOOR_COM2_BASE", "0", "COM2: DOOR_COM2_BASE must be a hexadecimal port address, not \"0\""},
      {"DOOR_COM2_BASE", "FFFC", "COM2: DOOR_COM2_BASE must be a hexadecimal port address, not \"FFFC\""},
      {"DOOR_COM8_IRQ", "8", "COM8: DOOR_COM8_IRQ must be an IRQ line from 0 to 7, not \"8\""},
      {"DOOR_COM8_IRQ", "-1", "COM8: DOOR_COM8_IRQ must be an IRQ line from 0 to 7, not \"-1\""},
      {"DOOR_COM1_BASE", "2F8", "COM2: base 2F8h is also COM1's"},  // COM2 is placed too, below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ClearSettings();
    setenv("DOOR_COM2_IRQ", "3", 1);
    setenv(c.name, c.value, 1);
    pc::Machine m(std::make_unique<pc::VirtualClock>(), std::make_unique<testing_support::RecordingConsole>());
    std::string error;
    EXPECT_FALSE(pc::AttachComPorts(&m, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

namespace {

// A driver that programs COM1's line (8N1 at 38400 bps) and ends without sending
// a byte: the port is open, and the caller cannot be on it.
int OpenComOneAndReturn() {
  pc::OutPort(0x3FB, 0x80);  // divisor latch
  pc::OutPort(0x3F8, 3);
  pc::OutPort(0x3F9, 0);
  pc::OutPort(0x3FB, 0x03);
  return 0;
}

// A driver that programs COM1's line and sends a byte: the program ends at the
// byte with exit code 1, after the line that tells the sysop.
bool g_went_on = false;
int OpenComOneAndSend() {
  OpenComOneAndReturn();
  pc::OutPort(0x3F8, 'A');
  for (int i = 0; i < 100; ++i) pc::InPort(0x3FD);  // the UART hands its byte over
  g_went_on = true;
  return 0;
}

TEST_F(ComPortsTest, TheFirstByteToAPortWithoutAWireEndsTheProgramWith1) {
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  g_went_on = false;
  EXPECT_EQ(Run({"1"}, OpenComOneAndSend), 1);
  EXPECT_FALSE(g_went_on);
  EXPECT_EQ(console->notices, std::vector<std::string>{"\xFE COM1 at 3F8h has no wire: set DOOR_COM1 to the caller's line"});
}

// A port without a wire that the program opened but never wrote to is told as
// the machine shuts down, and the run that ended with 0 ends with 1.
TEST_F(ComPortsTest, APortWithoutAWireOpenedButNeverWrittenEndsTheRunWith1) {
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  EXPECT_EQ(Run({"1"}, OpenComOneAndReturn), 1);
  ASSERT_FALSE(console->notices.empty());
  EXPECT_EQ(console->notices.back(), "\xFE COM1 at 3F8h has no wire: set DOOR_COM1 to the caller's line");
}

}  // namespace

}  // namespace vellomar
