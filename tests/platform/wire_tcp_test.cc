// The door's own TCP connections (tcp:HOST:PORT, listen:HOST:PORT) on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"
#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using wire_peer::Read;

// A loopback socket bound to a port of the kernel's choosing.
int BoundSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class TcpWireTest : public testing_support::MachineTest {
 protected:
  // The door connects to a listener of the test; `caller` is the accepted end,
  // with a receive buffer of `caller_buffer` bytes if given.
  void Connect(int caller_buffer = 0) {
    int port = 0;
    listener = BoundSocket(&port);
    ASSERT_GE(listener, 0);
    if (caller_buffer) {
      setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &caller_buffer, sizeof caller_buffer);
    }
    ASSERT_EQ(listen(listener, 1), 0);
    std::string error;
    wire = pc::OpenWire("tcp:127.0.0.1:" + std::to_string(port), &error);
    ASSERT_TRUE(wire) << error;
    caller = accept(listener, nullptr, nullptr);
    ASSERT_GE(caller, 0);
  }
  void TearDown() override {
    if (wire && caller >= 0) {
      // Close waits for the caller's FIN: let the caller close first.
      shutdown(caller, SHUT_WR);
    }
    if (wire) wire->Close();
    if (caller >= 0) close(caller);
    if (listener >= 0) close(listener);
    MachineTest::TearDown();
  }

  int listener = -1, caller = -1;
  std::unique_ptr<pc::Wire> wire;
};

TEST_F(TcpWireTest, ConnectsAndMovesBytes) {
  Connect();
  EXPECT_TRUE(wire->Carrier());
  EXPECT_TRUE(wire->ClearToSend());
  ASSERT_TRUE(wire_peer::Send(*wire, "LOGON\r\n"));
  EXPECT_EQ(Read(caller, 7), "LOGON\r\n");
  ASSERT_TRUE(wire_peer::Write(caller, "Y\r"));
  EXPECT_EQ(wire_peer::Receive(*wire, 2), "Y\r");
}

TEST_F(TcpWireTest, ConnectionErrorsNameTheSetting) {
  int port = 0;
  int bound = BoundSocket(&port);  // bound, not listening: connecting is refused
  ASSERT_GE(bound, 0);
  struct Case {
    std::string setting;
    std::string message;
  } cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(port), "refused"},
      {"tcp:no-such-host.invalid:23", "can't find no-such-host.invalid:23"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::OpenWire(c.setting, &error)) << c.setting;
    EXPECT_NE(error.find("wire \"" + c.setting + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  close(bound);
}

TEST_F(TcpWireTest, HangUpSendsTheLastBytesAndCloses) {
  Connect();
  ASSERT_TRUE(wire_peer::Send(*wire, "NO CARRIER"));
  wire_peer::ReaderThread reader(caller);
  caller = -1;  // the reader closes it
  wire->SetDtr(false);
  EXPECT_FALSE(wire->Carrier());
  EXPECT_EQ(reader.Join(), "NO CARRIER");
  EXPECT_TRUE(reader.eof());
  const uint8_t text[] = "gone";
  EXPECT_EQ(wire->Send(text, 4), 4u);  // the bytes go nowhere
  EXPECT_EQ(wire->ReadFd(), -1);
}

TEST_F(TcpWireTest, CloseDeliversEveryByteWithACleanEnd) {
  Connect(4096);  // a slow caller: what the door sent is still on its way at Close
  // Input the door never read would make a careless close a reset, and a reset
  // throws away what is still on its way.
  ASSERT_TRUE(wire_peer::Write(caller, "typed ahead"));
  shutdown(caller, SHUT_WR);  // the caller is done typing, not reading
  std::string text;
  for (int i = 0; i < 10000000; ++i) text += static_cast<char>('A' + i % 26);
  size_t sent = wire_peer::SendUntilFull(*wire, text);
  ASSERT_LT(sent, text.size());  // the door's side is full
  // The caller goes on reading, slowly, while the door closes.
  wire_peer::ReaderThread reader(caller);
  caller = -1;  // the reader closes it
  wire->Close();
  std::string got = reader.Join();
  EXPECT_EQ(got.size(), sent);
  EXPECT_TRUE(got == text.substr(0, sent));
  EXPECT_TRUE(reader.eof());
  EXPECT_FALSE(reader.reset());
  EXPECT_FALSE(wire->Carrier());
}

TEST_F(TcpWireTest, ResetByTheCallerDropsCarrierWithoutSignal) {
  Connect();
  linger hard{1, 0};
  setsockopt(caller, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(caller);  // a reset, as a crashed client
  caller = -1;
  const uint8_t text[] = "hello?";
  for (int i = 0; i < 3; ++i) wire->Send(text, sizeof text);
  EXPECT_FALSE(wire->Carrier());
}

TEST_F(TcpWireTest, ListenAcceptsTheFirstCallerAndStopsListening) {
  int caller_fd = -1, port = 0;
  std::string error;
  auto listened = pc::OpenListenWire("127.0.0.1", "0", &error, [&](int p) {
    port = p;
    caller_fd = ConnectLoopback(p);  // queued until the wire accepts it
  });
  ASSERT_TRUE(listened) << error;
  ASSERT_GE(caller_fd, 0);
  ASSERT_TRUE(wire_peer::Send(*listened, "hello"));
  EXPECT_EQ(Read(caller_fd, 5), "hello");
  ASSERT_TRUE(wire_peer::Write(caller_fd, "x"));
  EXPECT_EQ(wire_peer::Receive(*listened, 1), "x");
  EXPECT_EQ(ConnectLoopback(port), -1);  // nobody listens any more
  shutdown(caller_fd, SHUT_WR);
  listened->Close();
  bool eof = false;
  EXPECT_EQ(wire_peer::ReadToEnd(caller_fd, &eof), "");
  EXPECT_TRUE(eof);
  close(caller_fd);
}

TEST_F(TcpWireTest, Ipv6LoopbackInBrackets) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string error;
  auto v6 = pc::OpenWire("tcp:[::1]:" + std::to_string(ntohs(a.sin6_port)), &error);
  ASSERT_TRUE(v6) << error;
  int peer = accept(fd, nullptr, nullptr);
  ASSERT_TRUE(wire_peer::Send(*v6, "six"));
  EXPECT_EQ(Read(peer, 3), "six");
  shutdown(peer, SHUT_WR);
  v6->Close();
  close(peer);
  close(fd);
}

}  // namespace

}  // namespace vellomar
