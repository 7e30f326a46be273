// A line handed over by another BBS: a connected socket past the BBS's telnet
// negotiation, or a terminal, or standard input and output, put on COM1; the
// door's bytes reach the caller with FFh doubled (DOOR_HANDED=telnet) or
// untouched (raw), the door negotiates nothing and answers nothing, the caller's
// commands never reach the door, and when the machine shuts down the BBS's
// descriptor is open and its connection usable.
#include "platform/handed_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/boot.h"
#include "platform/chips/com_ports.h"
#include "platform/chips/uart8250.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;

class HandedLineTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    unsetenv("DOOR_COM1");
    unsetenv("DOOR_HANDED");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
  void TearDown() override {
    unsetenv("DOOR_HANDED");
    unsetenv("DOOR_COM1");
    for (int fd : fds)
      if (fd >= 0) close(fd);
    MachineTest::TearDown();
  }
  bool Attach(std::string* error) { return pc::AttachComPorts(machine.get(), error); }
  pc::Wire* Com1() { return dynamic_cast<pc::Uart8250*>(machine->FindDevice(0x3F8))->wire(); }

  // What arrives at `fd` within `ms`.
  static std::string Read(int fd, int ms = 300) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) == 1) {
      char buf[256];
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      ms = 50;
    }
    return got;
  }

  int fds[2] = {-1, -1};  // [0] the BBS's end, handed over; [1] the caller's
};

TEST_F(HandedLineTest, TelnetSocketCarriesDataWithoutNegotiatingAgain) {
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  ASSERT_TRUE(pc::AttachHandedLine(1, fds[0], pc::HandedLine::kSocket, &error)) << error;
  pc::Wire* wire = Com1();
  EXPECT_TRUE(wire->Carrier());
  const uint8_t out[] = {'A', 0xFF, 'B'};
  size_t sent = 0;
  for (int i = 0; i < 100 && sent < sizeof out; ++i) sent += wire->Send(out + sent, sizeof out - sent);
  wire->Flush();
  EXPECT_EQ(Read(fds[1]), std::string("A\xFF\xFF" "B", 4)) << "no offer of the door's, FFh doubled";

  // The caller's keys, a command between them, Enter as CR NUL.
  const std::string in = std::string("x\xFF\xF1y\r", 5) + std::string(1, '\0');
  ASSERT_EQ(send(fds[1], in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  std::string got;
  for (int i = 0; i < 100 && got.size() < 3; ++i) {
    uint8_t b[16];
    size_t n = wire->Receive(b, sizeof b);
    got.append(reinterpret_cast<char*>(b), n);
    if (n == 0) usleep(2000);
  }
  EXPECT_EQ(got, "xy\r");

  // The machine goes: the BBS's descriptor stays open, its connection usable.
  machine->Shutdown();
  EXPECT_GE(fcntl(fds[0], F_GETFL), 0);
  ASSERT_EQ(send(fds[0], "BBS", 3, MSG_NOSIGNAL), 3);
  EXPECT_EQ(Read(fds[1]), "BBS");
  ASSERT_EQ(send(fds[1], "back", 4, MSG_NOSIGNAL), 4);
  EXPECT_EQ(Read(fds[0]), "back");
}

TEST_F(HandedLineTest, TerminalAsSerialLine) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  ASSERT_TRUE(pc::AttachHandedLine(1, slave, pc::HandedLine::kSerialLine, &error)) << error;
  pc::Wire* wire = Com1();
  const uint8_t out[] = {'O', 'K', 0xFF};
  size_t sent = 0;
  for (int i = 0; i < 100 && sent < sizeof out; ++i) sent += wire->Send(out + sent, sizeof out - sent);
  wire->Flush();
  std::string got;
  pollfd p{master, POLLIN, 0};
  while (got.size() < 3 && poll(&p, 1, 1000) == 1) {
    char b[16];
    ssize_t n = read(master, b, sizeof b);
    if (n <= 0) break;
    got.append(b, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "OK\xFF") << "a serial line carries the bytes as they are";
  machine->Shutdown();
  EXPECT_GE(fcntl(slave, F_GETFL), 0);
  close(master);
  close(slave);
}

// Descriptors that cannot be the line, and ports that cannot take one.
TEST_F(HandedLineTest, Refusals) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  const int read_only = open("/dev/null", O_RDONLY);
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  const struct {
    int fd;
    pc::HandedLine kind;
    const char* message;
  } cases[] = {
      {900, pc::HandedLine::kSocket, "the drop file's descriptor 900 is not open"},
      {read_only, pc::HandedLine::kSocket, "is not open for reading and writing"},
      {pipe_fds[0], pc::HandedLine::kSocket, "is not open for reading and writing"},
      {unconnected, pc::HandedLine::kSocket, "is not a connected socket"},
      {fds[0], pc::HandedLine::kSerialLine, "is not a serial line (not a terminal device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(pc::AttachHandedLine(1, c.fd, c.kind, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  const int regular = open((dir + "/plain").c_str(), O_RDWR | O_CREAT, 0600);
  EXPECT_FALSE(pc::AttachHandedLine(1, regular, pc::HandedLine::kSocket, &error));
  EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;
  close(regular);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(unconnected);
  close(read_only);
}

TEST_F(HandedLineTest, PortWithTheSysopsWireTakesNoHandedLine) {
  setenv("DOOR_COM1", ("fd:" + std::to_string(fds[1])).c_str(), 1);
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  EXPECT_FALSE(pc::AttachHandedLine(1, fds[0], pc::HandedLine::kSocket, &error));
  EXPECT_EQ(error, "COM1 has a wire of its own (DOOR_COM1)");
  EXPECT_TRUE(pc::PortHasOwnWire(1));
  EXPECT_TRUE(pc::PortLineIsTheBbss(1)) << "an inherited descriptor stays the BBS's";
  setenv("DOOR_COM1", "tcp:127.0.0.1:1", 1);
  EXPECT_FALSE(pc::PortLineIsTheBbss(1));
}

TEST_F(HandedLineTest, OnePortTakesOneLine) {
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  EXPECT_FALSE(pc::PortLineIsTheBbss(1));
  ASSERT_TRUE(pc::AttachHandedLine(1, fds[0], pc::HandedLine::kSocket, &error)) << error;
  EXPECT_TRUE(pc::PortLineIsTheBbss(1));
  EXPECT_FALSE(pc::AttachHandedLine(1, fds[0], pc::HandedLine::kSocket, &error));
  EXPECT_EQ(error, "COM1 is open already: the line must be handed over before");
}

// DOOR_HANDED=raw: a BBS that decoded telnet itself passes plain bytes, FFh
// among them, once each way.
TEST_F(HandedLineTest, RawSocketPassesEveryByteOnce) {
  setenv("DOOR_HANDED", "raw", 1);
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  ASSERT_TRUE(pc::AttachHandedLine(1, fds[0], pc::HandedLine::kSocket, &error)) << error;
  pc::Wire* wire = Com1();
  const uint8_t out[] = {'A', 0xFF, 'B', 0xE1};
  size_t sent = 0;
  for (int i = 0; i < 100 && sent < sizeof out; ++i) sent += wire->Send(out + sent, sizeof out - sent);
  wire->Flush();
  EXPECT_EQ(Read(fds[1]), std::string("A\xFF" "B\xE1", 4));
  const std::string in("A\xFF\xFF" "B\xE1" "C", 6);
  ASSERT_EQ(send(fds[1], in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  std::string got;
  for (int i = 0; i < 200 && got.size() < in.size(); ++i) {
    uint8_t b[16];
    size_t n = wire->Receive(b, sizeof b);
    got.append(reinterpret_cast<char*>(b), n);
    if (n == 0) usleep(2000);
  }
  EXPECT_EQ(got, in);
}

// The caller's client repeats its offers after the BBS's negotiation: the door
// answers none of them, in either way of taking the bytes.
TEST_F(HandedLineTest, NegotiationIsNeverAnswered) {
  for (const char* way : {"telnet", "raw"}) {
    SCOPED_TRACE(way);
    TearDown();
    SetUp();
    setenv("DOOR_HANDED", way, 1);
    std::string error;
    ASSERT_TRUE(Attach(&error)) << error;
    ASSERT_TRUE(pc::AttachHandedLine(1, fds[0], pc::HandedLine::kSocket, &error)) << error;
    pc::Wire* wire = Com1();
    // WILL NAWS, WILL TTYPE, DO ECHO, then a key.
    const std::string in("\xFF\xFB\x1F\xFF\xFB\x18\xFF\xFD\x01k", 10);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(send(fds[1], in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
      std::string got;
      for (int i = 0; i < 200 && got.find('k') == std::string::npos; ++i) {
        uint8_t b[16];
        size_t n = wire->Receive(b, sizeof b);
        got.append(reinterpret_cast<char*>(b), n);
        if (n == 0) usleep(2000);
      }
      EXPECT_NE(got.find('k'), std::string::npos);
      wire->Flush();
      EXPECT_EQ(Read(fds[1], 100), "") << "no answer of the door's";
    }
  }
}

// A BBS that hands no descriptor runs the door with the caller on standard
// input and output; /dev/null there is no caller.
TEST_F(HandedLineTest, StandardInputAndOutputAsTheLine) {
  const int saved_in = dup(0), saved_out = dup(1);
  std::string error, refused;
  bool attached = false, sent_ok = false, kept = false;
  std::string got;
  {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    close(null_fd);
    if (Attach(&error)) {
      refused = pc::AttachStandardIoLine(1, &error) ? "" : error;
      TearDown();
      SetUp();
      dup2(fds[0], 0);
      dup2(fds[0], 1);
      std::string e2;
      if (Attach(&e2)) {
        attached = pc::AttachStandardIoLine(1, &e2);
        if (!attached) error = e2;
        pc::Wire* wire = Com1();
        const uint8_t out[] = {'h', 'i'};
        sent_ok = wire->Send(out, 2) == 2;
        wire->Flush();
        got = Read(fds[1]);
        kept = pc::PortLineIsTheBbss(1);
        machine->Shutdown();
      }
    }
  }
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  EXPECT_NE(refused.find("standard input is no caller's line (not a terminal, socket or pipe)"), std::string::npos)
      << refused;
  ASSERT_TRUE(attached) << error;
  EXPECT_TRUE(sent_ok);
  EXPECT_EQ(got, "hi");
  EXPECT_TRUE(kept);
}

// Nothing handed: the port is the one without a wire, as ever.
TEST_F(HandedLineTest, UnhandedPlugIsNothingAttached) {
  std::string error;
  ASSERT_TRUE(Attach(&error)) << error;
  pc::Wire* wire = Com1();
  EXPECT_FALSE(wire->Carrier());
  const uint8_t b = 'x';
  EXPECT_EQ(wire->Send(&b, 1), 1u);
  EXPECT_EQ(wire->ReadFd(), -1);
}

}  // namespace

}  // namespace vellomar
