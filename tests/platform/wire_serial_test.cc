// The wire on a device path, tried on a pseudo-terminal pair: the door opens the
// slave side by its path, the test plays the caller on the master side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"
#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using wire_peer::Read;

class SerialWireTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    path = ptsname(master);
    ASSERT_EQ(tcgetattr(master, &found), 0);  // the slave's modes
  }
  void TearDown() override {
    if (wire) wire->Close();
    if (master >= 0) close(master);
    MachineTest::TearDown();
  }
  void Open() {
    std::string error;
    wire = pc::OpenSerialWire(path, &error);  // bare, without the buffering wire
    ASSERT_TRUE(wire) << error;
  }
  termios Modes() {
    termios t{};
    EXPECT_EQ(tcgetattr(master, &t), 0);
    return t;
  }

  int master = -1;
  std::string path;
  termios found{};
  std::unique_ptr<pc::Wire> wire;
};

TEST_F(SerialWireTest, LineIsRawAndCarriesBytesUnchanged) {
  ASSERT_TRUE(found.c_lflag & ICANON);
  Open();
  termios raw = Modes();
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON | ISTRIP));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

  EXPECT_TRUE(wire->Carrier());
  EXPECT_TRUE(wire->ClearToSend());
  EXPECT_FALSE(wire->Ring());
  ASSERT_TRUE(wire_peer::Write(master, std::string("a\r\x03\x11\x13\xFF", 6)));
  EXPECT_EQ(wire_peer::Receive(*wire, 6), std::string("a\r\x03\x11\x13\xFF", 6));
  ASSERT_TRUE(wire_peer::Send(*wire, "b\n\xFF"));
  EXPECT_EQ(Read(master, 3), "b\n\xFF");
  pollfd echo{master, POLLIN, 0};
  EXPECT_EQ(poll(&echo, 1, 0), 0) << "nothing echoed";
}

TEST(SerialLineModesTest, UartSettingsMapOntoTheLine) {
  struct Case {
    uint32_t bps;
    int data_bits;
    char parity;
    int stop_bits;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity_flags;  // of PARENB | PARODD | CMSPAR
    bool two_stop;
  } cases[] = {
      {2400, 8, 'N', 1, B2400, CS8, 0, false},
      {19200, 7, 'E', 1, B19200, CS7, PARENB, false},
      {115200, 7, 'O', 2, B115200, CS7, PARENB | PARODD, true},
      {300, 5, 'M', 1, B300, CS5, PARENB | PARODD | CMSPAR, false},
      {57600, 6, 'S', 2, B57600, CS6, PARENB | CMSPAR, true},
      {110, 8, 'N', 1, B110, CS8, 0, false},
      // A speed Linux lines don't have, a bad size and parity: those parts stay.
      {14400, 9, '?', 3, B110, CS8, 0, false},
  };
  termios t{};
  cfmakeraw(&t);
  cfsetspeed(&t, B9600);
  for (const Case& c : cases) {
    pc::SetLineModes(&t, c.bps, c.data_bits, c.parity, c.stop_bits);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.bps;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.bps;
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.bps;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity_flags) << c.bps;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.bps;
  }
}

// A pseudo-terminal keeps speed and stop bits (it is always 8 bits, no parity).
TEST_F(SerialWireTest, LineTakesTheUartSpeed) {
  Open();
  wire->SetLine(2400, 8, 'N', 2);
  termios t = Modes();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // No constant for 14400: the line runs at it as a number (its exact value is
  // read back in line_speed_test.cc), with the framing set at the same time.
  wire->SetLine(14400, 8, 'N', 1);
  t = Modes();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(CBAUDEX));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  wire->SetLine(19200, 8, 'N', 1);
  t = Modes();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_FALSE(t.c_lflag & ICANON) << "still raw";
}

TEST_F(SerialWireTest, CarrierDropsWhenTheOtherSideCloses) {
  Open();
  EXPECT_TRUE(wire->Carrier());
  close(master);
  master = -1;
  EXPECT_FALSE(wire->Carrier());
  uint8_t buf[4];
  EXPECT_EQ(wire->Receive(buf, sizeof buf), 0u);
  const uint8_t text[] = "hello?";
  EXPECT_EQ(wire->Send(text, sizeof text), sizeof text);  // goes nowhere, no signal
  EXPECT_EQ(wire->ReadFd(), -1);
  wire->Close();  // the hung-up line closes quietly
}

TEST_F(SerialWireTest, HangUpClosesThePseudoTerminal) {
  Open();
  wire->SetDtr(true);
  EXPECT_TRUE(wire->Carrier());
  wire->SetDtr(false);
  EXPECT_FALSE(wire->Carrier());
  bool eof = false;
  EXPECT_EQ(wire_peer::ReadToEnd(master, &eof), "");
  EXPECT_TRUE(eof);  // the caller's side sees the line end
}

TEST_F(SerialWireTest, CloseRestoresTheModesFound) {
  Open();
  wire->SetLine(2400, 7, 'E', 2);
  wire->Close();
  termios after = Modes();
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(after.c_oflag, found.c_oflag);
  EXPECT_EQ(after.c_cflag, found.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found));
  EXPECT_FALSE(wire->Carrier());
  const uint8_t x = 'x';
  EXPECT_EQ(wire->Send(&x, 1), 0u);
}

TEST_F(SerialWireTest, PathsThatAreNoLineAreRefused) {
  testing_support::WriteFile(dir + "/modem.txt", "not a device");
  const std::string cases[] = {dir + "/modem.txt", dir};
  for (const std::string& setting : cases) {
    std::string error;
    EXPECT_FALSE(pc::OpenWire(setting, &error)) << setting;
    EXPECT_NE(error.find("wire \"" + setting + "\""), std::string::npos) << error;
  }
}

}  // namespace

namespace {

// A pseudo-terminal's hang-up makes its descriptor ready by itself, so an idle
// machine need not wake to look at its lines (a serial device's DCD would not).
TEST_F(SerialWireTest, APseudoTerminalNeedsNoLookAtModemLinesWhileIdle) {
  Open();
  EXPECT_EQ(wire->LinesWatchMs(), -1);
  pollfd p{wire->ReadFd(), POLLIN, 0};
  close(master);
  master = -1;
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_NE(p.revents & (POLLHUP | POLLIN | POLLERR), 0);
}

}  // namespace

}  // namespace vellomar
