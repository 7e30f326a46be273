// The wire on descriptors the BBS hands over (fd:N) and on standard input and
// output (stdio), with real sockets, pipes and a pseudo-terminal. The wires are
// opened bare, without the buffering wire OpenWire puts over them, so that what
// the descriptors do shows at once.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/host/terminal_guard.h"
#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"
#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using wire_peer::Read;

class FdWireTest : public wire_peer::SocketPairTest {
 protected:
  void OpenDoorSide() {
    std::string error;
    wire = pc::OpenFdWire(sv[0], &error);
    ASSERT_TRUE(wire) << error;
  }
  void CloseCaller() {
    close(sv[1]);
    sv[1] = -1;
  }
};

TEST_F(FdWireTest, MovesBytesBothWaysWithoutWaiting) {
  OpenDoorSide();
  uint8_t buf[16];
  EXPECT_EQ(wire->Receive(buf, sizeof buf), 0u);  // nothing yet: no wait
  EXPECT_TRUE(wire->Carrier());
  EXPECT_TRUE(wire->ClearToSend());
  EXPECT_FALSE(wire->Ring());
  EXPECT_GE(wire->ReadFd(), 0);
  EXPECT_NE(wire->ReadFd(), sv[0]);  // the wire works on its own copy

  ASSERT_TRUE(wire_peer::Write(sv[1], std::string("hi\xFF\0", 4)));
  EXPECT_EQ(wire_peer::Receive(*wire, 4), std::string("hi\xFF\0", 4));
  ASSERT_TRUE(wire_peer::Send(*wire, "welcome\r\n"));
  EXPECT_EQ(Read(sv[1], 9), "welcome\r\n");
}

TEST_F(FdWireTest, FullSocketTurnsCtsOffAndLosesNoByte) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  OpenDoorSide();
  std::string pattern;
  for (int i = 0; i < 300000; ++i) pattern.push_back(static_cast<char>(i * 7 + i / 251));

  size_t sent = wire_peer::SendUntilFull(*wire, pattern);
  ASSERT_LT(sent, pattern.size());
  EXPECT_FALSE(wire->ClearToSend());
  EXPECT_EQ(wire->Send(reinterpret_cast<const uint8_t*>(pattern.data()) + sent, 1), 0u);
  EXPECT_TRUE(wire->Carrier());

  // Drain on the caller's side while the rest goes out.
  std::string got;
  for (int i = 0; i < 100000 && got.size() < pattern.size(); ++i) {
    std::string chunk = wire_peer::ReadSome(sv[1], 4096);
    if (chunk.empty()) break;
    got += chunk;
    if (sent < pattern.size()) {
      sent += wire->Send(reinterpret_cast<const uint8_t*>(pattern.data()) + sent,
                         pattern.size() - sent);
    }
  }
  EXPECT_EQ(sent, pattern.size());
  EXPECT_TRUE(got == pattern) << "received " << got.size() << " bytes, not the same";
}

TEST_F(FdWireTest, CallerGoneDropsCarrierAfterItsLastBytes) {
  OpenDoorSide();
  ASSERT_TRUE(wire_peer::Write(sv[1], "bye"));
  CloseCaller();
  EXPECT_TRUE(wire->Carrier());  // its last words are still to be read
  EXPECT_EQ(wire_peer::Receive(*wire, 3), "bye");
  uint8_t buf[8];
  EXPECT_EQ(wire->Receive(buf, sizeof buf), 0u);
  EXPECT_FALSE(wire->Carrier());
  EXPECT_EQ(wire->ReadFd(), -1);  // an idle machine does not wake for a dead line
  EXPECT_EQ(wire->WriteFd(), -1);
  // Writing to the closed connection neither kills the program nor blocks.
  const uint8_t text[] = "anyone there?";
  EXPECT_EQ(wire->Send(text, sizeof text), sizeof text);
  EXPECT_EQ(wire->Send(text, sizeof text), sizeof text);
  EXPECT_FALSE(wire->Carrier());
}

// A caller who shuts only its sending side has ended its input, not the call:
// the carrier stays and the output still arrives; the ended input no longer
// wakes the idle wait. Its hang-up afterwards takes the carrier.
TEST_F(FdWireTest, CallerWhoHalfClosesStillGetsTheOutput) {
  OpenDoorSide();
  ASSERT_TRUE(wire_peer::Write(sv[1], "key"));
  shutdown(sv[1], SHUT_WR);
  EXPECT_EQ(wire_peer::Receive(*wire, 3), "key");
  uint8_t buf[8];
  EXPECT_EQ(wire->Receive(buf, sizeof buf), 0u);  // end of input
  EXPECT_TRUE(wire->Carrier());
  EXPECT_EQ(wire->ReadFd(), -1);
  EXPECT_GE(wire->WriteFd(), 0);
  EXPECT_GT(wire->LinesWatchMs(), 0);  // the quiet time after the end is looked at
  ASSERT_TRUE(wire_peer::Send(*wire, "the whole report"));
  EXPECT_EQ(Read(sv[1], 16), "the whole report");
  EXPECT_TRUE(wire->Carrier());
  CloseCaller();
  EXPECT_FALSE(wire->Carrier());
}

// Half-closed, the caller can answer nothing: once the door waits (the machine
// idles, Flush) with nothing to send, the carrier goes within a short quiet
// time, and comes back while output moves again. A hang-up by TCP FIN looks the
// same, and frees the node as soon.
TEST_F(FdWireTest, AHalfClosedCallerIsGoneSoonOnceTheDoorWaits) {
  OpenDoorSide();
  shutdown(sv[1], SHUT_WR);
  uint8_t buf[8];
  EXPECT_EQ(wire->Receive(buf, sizeof buf), 0u);  // end of input
  EXPECT_TRUE(wire->Carrier());
  wire->Flush();
  const auto waited = std::chrono::steady_clock::now();
  while (wire->Carrier() && std::chrono::steady_clock::now() - waited < std::chrono::seconds(5)) {
    const int watch = wire->LinesWatchMs();
    ASSERT_GT(watch, 0);  // the idle machine looks again when the quiet time is up
    ASSERT_LE(watch, 100);
    poll(nullptr, 0, watch);
  }
  EXPECT_FALSE(wire->Carrier());
  EXPECT_LT(std::chrono::steady_clock::now() - waited, std::chrono::milliseconds(1000));
  ASSERT_TRUE(wire_peer::Send(*wire, "more"));
  EXPECT_TRUE(wire->Carrier());
  EXPECT_EQ(Read(sv[1], 4), "more");
}

TEST_F(FdWireTest, SendToClosedCallerIsNoSignal) {
  OpenDoorSide();
  CloseCaller();
  const uint8_t text[] = "hello";
  // No SIGPIPE handling is installed in this test: MSG_NOSIGNAL alone keeps us alive.
  EXPECT_EQ(wire->Send(text, sizeof text), sizeof text);
  EXPECT_FALSE(wire->Carrier());
}

TEST_F(FdWireTest, HangUpClosesTheConnectionButNotTheBbsDescriptor) {
  OpenDoorSide();
  ASSERT_TRUE(wire_peer::Send(*wire, "NO CARRIER"));
  wire->SetDtr(true);  // DTR up as the BBS left it: nothing happens
  EXPECT_TRUE(wire->Carrier());
  wire->SetDtr(false);
  EXPECT_FALSE(wire->Carrier());
  bool eof = false;
  EXPECT_EQ(wire_peer::ReadToEnd(sv[1], &eof), "NO CARRIER");
  EXPECT_TRUE(eof);
  EXPECT_GE(fcntl(sv[0], F_GETFD), 0);  // still open for the BBS
}

TEST_F(FdWireTest, CloseLeavesTheBbsConnectionUp) {
  int before = fcntl(sv[0], F_GETFL);
  OpenDoorSide();
  wire->Close();
  EXPECT_FALSE(wire->Carrier());
  const uint8_t x = 'x';
  EXPECT_EQ(wire->Send(&x, 1), 0u);  // a closed wire takes nothing
  EXPECT_EQ(fcntl(sv[0], F_GETFL), before);
  // The BBS goes on talking to its caller.
  ASSERT_EQ(write(sv[0], "back", 4), 4);
  EXPECT_EQ(Read(sv[1], 4), "back");
}

TEST_F(FdWireTest, BadDescriptorsAreRefused) {
  struct Case {
    std::string setting;
    std::string message;
  };
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const Case cases[] = {
      {"fd:987", "descriptor 987 is not open"},
      {"fd:" + std::to_string(pipe_fds[0]), "not open for reading and writing"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::OpenWire(c.setting, &error)) << c.setting;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + c.setting + "\""), std::string::npos) << error;
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// A terminal handed over as fd:N: raw for the run, as it was afterwards.
TEST_F(FdWireTest, TerminalIsRawWhileOpenAndRestoredAtClose) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  std::string error;
  auto tty = pc::OpenWire("fd:" + std::to_string(slave), &error);
  ASSERT_TRUE(tty) << error;
  termios during;
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(during.c_oflag & OPOST);
  // Keys arrive as typed, ^C included; LF goes out unchanged.
  ASSERT_TRUE(wire_peer::Write(master, "a\r\x03"));
  EXPECT_EQ(wire_peer::Receive(*tty, 3), "a\r\x03");
  ASSERT_TRUE(wire_peer::Send(*tty, "b\n"));
  EXPECT_EQ(Read(master, 2), "b\n");
  EXPECT_TRUE(tty->Carrier());

  tty->Close();
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  close(slave);
  close(master);
}

// stdio: standard input and output redirected to pipes, as a BBS does.
class StdioWireTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    pc::InstallTerminalGuard();  // as at boot: a broken pipe is an error, not SIGPIPE
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    saved_in = dup(0);
    saved_out = dup(1);
    dup2(to_door[0], 0);
    dup2(from_door[1], 1);
    close(to_door[0]);
    close(from_door[1]);
  }
  // Puts the test program's own standard input and output back.
  void Restore() {
    if (saved_in < 0) return;
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    saved_in = saved_out = -1;
  }
  void TearDown() override {
    Restore();
    if (to_door[1] >= 0) close(to_door[1]);
    close(from_door[0]);
    MachineTest::TearDown();
  }

  int to_door[2] = {-1, -1}, from_door[2] = {-1, -1};
  int saved_in = -1, saved_out = -1;
};

TEST_F(StdioWireTest, ReadsStandardInputAndWritesStandardOutput) {
  // Results are kept and checked once the test's own output is back.
  std::string error;
  auto wire = pc::OpenStdioWire(&error);
  bool opened = wire != nullptr;
  std::string received, sent, sent_after;
  bool carrier_open = false, carrier_after = false;
  int read_fd_after = 0;
  int in_flags = -1;
  if (opened) {
    wire_peer::Write(to_door[1], "key");
    received = wire_peer::Receive(*wire, 3);
    wire_peer::Send(*wire, "screen");
    sent = Read(from_door[0], 6);
    carrier_open = wire->Carrier();
    close(to_door[1]);
    to_door[1] = -1;
    uint8_t buf[4];
    wire->Receive(buf, sizeof buf);  // end of file
    carrier_after = wire->Carrier();
    read_fd_after = wire->ReadFd();
    wire_peer::Send(*wire, "report");
    sent_after = Read(from_door[0], 6);
    wire->Close();
    in_flags = fcntl(0, F_GETFL);
  }
  Restore();
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(received, "key");
  EXPECT_EQ(sent, "screen");
  EXPECT_TRUE(carrier_open);
  // The BBS closed the caller's input: only the input has ended. The output still
  // takes bytes, so the carrier stays; the ended input no longer wakes the idle wait.
  EXPECT_TRUE(carrier_after);
  EXPECT_EQ(read_fd_after, -1);
  EXPECT_EQ(sent_after, "report");
  EXPECT_EQ(in_flags & O_NONBLOCK, 0);  // given back as it was
}

TEST_F(StdioWireTest, CallerNoLongerReadingDropsCarrier) {
  std::string error;
  auto wire = pc::OpenStdioWire(&error);
  bool opened = wire != nullptr;
  bool carrier = true;
  size_t taken = 0;
  if (opened) {
    close(from_door[0]);
    from_door[0] = open("/dev/null", O_RDONLY);
    const uint8_t text[] = "lost";
    taken = wire->Send(text, 4);  // EPIPE: no signal, the bytes go nowhere
    carrier = wire->Carrier();
    wire->Close();
  }
  Restore();
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(taken, 4u);
  EXPECT_FALSE(carrier);
}

TEST_F(StdioWireTest, HangUpEndsTheRedirectedConnection) {
  std::string error;
  auto wire = pc::OpenStdioWire(&error);
  bool opened = wire != nullptr;
  bool eof = false, carrier = true;
  std::string before;
  if (opened) {
    wire_peer::Send(*wire, "bye");
    wire->SetDtr(false);
    carrier = wire->Carrier();
    before = wire_peer::ReadToEnd(from_door[0], &eof);
    wire->Close();
  }
  Restore();
  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(carrier);
  EXPECT_EQ(before, "bye");
  EXPECT_TRUE(eof);  // the BBS sees the door's output end
}

}  // namespace

}  // namespace vellomar
