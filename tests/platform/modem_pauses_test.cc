// The modem's pauses (LineSpanMs: DTR low long enough to be seen, the guard times
// of an escape) where there is a modem, and none once a line without modem lines
// has hung up: dropping DTR on a socket ends the connection then and there, so
// the door's wait for a modem has nothing to wait for. The UART's MCR and the
// FOSSIL's service 06h drop DTR alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "platform/chips/com_ports.h"
#include "platform/chips/memory_ports.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "platform/wires/wires.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

enum class Line { kSocket, kSerial, kMemory };
enum class Driver { kUart, kFossil };

struct Case {
  Line line;
  Driver driver;
  int span_after_hang_up;  // LineSpanMs(1000) once DTR dropped
};

class ModemPausesTest : public testing_support::MachineTest, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
    MachineTest::TearDown();
  }

  // COM1 on the line of the case, as the settings would put it up.
  void AttachLine(Line line) {
    if (line == Line::kMemory) {
      pc::AttachMemoryWire(machine.get(), 1);
      return;
    }
    std::string error;
    std::unique_ptr<pc::Wire> wire;
    if (line == Line::kSocket) {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      fds_ = {sv[0], sv[1]};
      wire = pc::OpenFdWire(sv[0], &error);
    } else {
      const int master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      fds_ = {master, -1};
      wire = pc::OpenSerialWire(ptsname(master), &error);
    }
    ASSERT_TRUE(wire) << error;
    std::array<pc::ComPort, 8> ports;
    ports[0].base = pc::StandardComBase(1);
    ports[0].irq = pc::StandardComIrq(1);
    ports[0].wire = pc::OpenBufferedWire(std::move(wire), {});
    pc::InstallSerialHardware(machine.get(), std::move(ports), true);
  }

  // DTR up, then down: the driver's hang-up.
  static void HangUp(Driver driver) {
    if (driver == Driver::kUart) {
      const uint16_t mcr = pc::StandardComBase(1) + 4;
      pc::OutPort(mcr, 0x0B);
      pc::OutPort(mcr, 0x00);
      return;
    }
    for (uint16_t ax : {uint16_t{0x0601}, uint16_t{0x0600}}) {
      pc::Registers r;
      r.ax = ax;
      r.dx = 0;
      pc::Intr(0x14, &r);
    }
  }

 private:
  std::array<int, 2> fds_ = {-1, -1};
};

TEST_P(ModemPausesTest, LastAsLongAsTheLineHasAModem) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(AttachLine(c.line));
  EXPECT_EQ(pc::LineSpanMs(1000), 1000);  // a line that is up keeps its waits
  HangUp(c.driver);
  EXPECT_EQ(pc::LineSpanMs(1000), c.span_after_hang_up);
  EXPECT_EQ(pc::LineSpanMs(3000), c.span_after_hang_up * 3);
}

INSTANTIATE_TEST_SUITE_P(Lines, ModemPausesTest,
                         ::testing::Values(Case{Line::kSocket, Driver::kUart, 0},
                                           Case{Line::kSocket, Driver::kFossil, 0},
                                           Case{Line::kSerial, Driver::kUart, 1000},
                                           Case{Line::kSerial, Driver::kFossil, 1000},
                                           Case{Line::kMemory, Driver::kUart, 1000},
                                           Case{Line::kMemory, Driver::kFossil, 1000}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           const char* line = p.param.line == Line::kSocket   ? "Socket"
                                              : p.param.line == Line::kSerial ? "Serial"
                                                                              : "Memory";
                           return std::string(line) + (p.param.driver == Driver::kUart ? "Uart" : "Fossil");
                         });

}  // namespace

}  // namespace vellomar
