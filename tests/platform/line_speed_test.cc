// A serial line (tried on a pseudo-terminal) runs at exactly the UART's speed,
// also at the speeds that have no constant of the line's: the speed is read back
// the way the kernel keeps it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "platform/wires/wire_open.h"

namespace vellomar {

namespace {

class LineSpeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    path = ptsname(master);
  }
  void TearDown() override {
    if (wire) wire->Close();
    if (master >= 0) close(master);
  }
  void Open() {
    std::string error;
    wire = pc::OpenWire(path, &error);
    ASSERT_TRUE(wire) << error;
  }
  // The line as the kernel keeps it (the master reads the slave's settings).
  termios2 Line() {
    termios2 t{};
    EXPECT_EQ(ioctl(master, TCGETS2, &t), 0);
    return t;
  }

  int master = -1;
  std::string path;
  std::unique_ptr<pc::Wire> wire;
};

TEST_F(LineSpeedTest, EveryUartSpeedIsTheLinesSpeedExactly) {
  struct Case {
    uint32_t bps;
    int data_bits;
    char parity;
    int stop_bits;
    tcflag_t speed_bits;  // the constant, or BOTHER: the speed as a number
    bool two_stop;        // a pseudo-terminal keeps the stop bits, not size or parity
  } cases[] = {
      {14400, 8, 'N', 1, BOTHER, false},
      {28800, 7, 'E', 2, BOTHER, true},
      {2400, 8, 'N', 1, B2400, false},
      {7200, 8, 'O', 2, BOTHER, true},
      {38400, 8, 'N', 2, B38400, true},
      {16457, 8, 'N', 1, BOTHER, false},  // divisor 7
      {115200, 8, 'N', 1, B115200, false},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bps);
    wire->SetLine(c.bps, c.data_bits, c.parity, c.stop_bits);
    termios2 t = Line();
    EXPECT_EQ(t.c_cflag & CBAUD, c.speed_bits);
    EXPECT_EQ(t.c_cflag & CIBAUD, 0u) << "input at the output's speed";
    EXPECT_EQ(t.c_ospeed, c.bps);
    EXPECT_EQ(t.c_ispeed, c.bps);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << "the framing in the same setting";
    EXPECT_FALSE(t.c_lflag & ICANON) << "still raw";
  }
}

TEST_F(LineSpeedTest, CloseGivesBackASpeedFoundAsANumber) {
  // The sysop's line runs at 28800 before the door.
  termios2 before = Line();
  termios2 t = before;
  t.c_cflag = (t.c_cflag & ~(CBAUD | CIBAUD)) | BOTHER;
  t.c_ispeed = t.c_ospeed = 28800;
  ASSERT_EQ(ioctl(master, TCSETS2, &t), 0);
  Open();
  wire->SetLine(2400, 8, 'N', 1);
  EXPECT_EQ(Line().c_ospeed, 2400u);
  wire->Close();
  termios2 after = Line();
  EXPECT_EQ(after.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
  EXPECT_EQ(after.c_ospeed, 28800u);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace

}  // namespace vellomar
