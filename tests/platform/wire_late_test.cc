// `listen:` waits for its caller only when the door opens its port: the looks a
// UART takes at its wire when the PC is built, and the machine's flushes, open
// nothing. Once opened, the local screen shows the address waited on, and Esc
// or Ctrl-C from the local keyboard gives up (exit code 1, a line saying so).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"
#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

int Connect(int port) {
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

class LateWireTest : public MachineTest {};

TEST_F(LateWireTest, ListenOpensOnlyWhenTheDriverOpensThePort) {
  const int port = FreePort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  std::string error;
  auto wire = pc::OpenWire("listen:" + address, &error);
  ASSERT_TRUE(wire) << error;
  // The chips' looks at a new wire, before the machine is complete, and after it
  // the machine's own flushes: nothing attached yet, nothing listens.
  EXPECT_FALSE(wire->Carrier());
  EXPECT_TRUE(wire->ClearToSend());
  EXPECT_FALSE(wire->Ring());
  wire->SetDtr(true);
  wire->SetRts(true);
  pc::ArmLateWire(wire.get());
  wire->Flush();
  EXPECT_GE(wire->ReadFd(), 0);  // a descriptor that stands for the line: never ready
  EXPECT_EQ(Connect(port), -1);
  EXPECT_TRUE(console->notices.empty());

  // The driver programs the line: the door listens, and the first caller is taken.
  std::atomic<int> caller{-1};
  std::thread dial([&] {
    for (int i = 0; i < 500 && caller < 0; ++i) {
      caller = Connect(port);
      if (caller < 0) usleep(10000);
    }
  });
  wire->SetLine(38400, 8, 'N', 1);
  dial.join();
  ASSERT_GE(caller.load(), 0);
  EXPECT_EQ(console->notices, std::vector<std::string>{"\xFE waiting for a caller on " + address});
  EXPECT_NE(testing_support::ScreenText().find("waiting for a caller on " + address), std::string::npos);
  EXPECT_TRUE(wire->Carrier());
  ASSERT_TRUE(wire_peer::Send(*wire, "HELLO"));
  wire->Flush();
  EXPECT_EQ(wire_peer::Read(caller, 5), "HELLO");
  EXPECT_EQ(Connect(port), -1);  // one caller: the door listens no more
  wire->Close();
  close(caller);
}

TEST_F(LateWireTest, EscOrCtrlCOnTheLocalKeyboardGivesUpTheWait) {
  struct Case {
    const char* what;
    uint16_t key;
  } cases[] = {{"Esc", 0x011B}, {"Ctrl-C", 0x2E03}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console->notices.clear();
    console->ScriptKey(clock->Millis(), c.key);
    std::string error;
    auto wire = pc::OpenWire("listen:127.0.0.1:0", &error);
    ASSERT_TRUE(wire) << error;
    pc::ArmLateWire(wire.get());
    int code = -1;
    try {
      wire->SetLine(38400, 8, 'N', 1);
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1);
    ASSERT_EQ(console->notices.size(), 2u);
    const std::string waiting = console->notices[0];
    ASSERT_EQ(waiting.rfind("\xFE waiting for a caller on 127.0.0.1:", 0), 0u) << waiting;
    const std::string address = waiting.substr(std::string("\xFE waiting for a caller on ").size());
    EXPECT_NE(address, "127.0.0.1:0");  // the port the kernel chose
    EXPECT_EQ(console->notices[1],
              "\xFE wire \"listen:127.0.0.1:0\": the sysop gave up waiting for a caller on " + address);
    // Nothing listens any more, and the wire stays without a caller.
    EXPECT_EQ(Connect(std::stoi(address.substr(address.rfind(':') + 1))), -1);
    EXPECT_FALSE(wire->Carrier());
    pc::Pc().keyboard().buffer.clear();
  }
}

// An address the door cannot listen on is found when the port is opened, and
// ends the program there with the setting's line (the checks of the start-up
// have passed by then).
TEST_F(LateWireTest, AnAddressInUseEndsTheProgramWhenThePortOpens) {
  int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t len = sizeof a;
  getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string setting = "listen:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  std::string error;
  auto wire = pc::OpenWire(setting, &error);
  ASSERT_TRUE(wire) << error;
  pc::ArmLateWire(wire.get());
  int code = -1;
  try {
    wire->SetDtr(true);  // the FOSSIL driver's initialisation opens it too
  } catch (const pc::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  ASSERT_EQ(console->notices.size(), 1u);
  EXPECT_EQ(console->notices[0].rfind("\xFE wire \"" + setting + "\": can't listen on 127.0.0.1:", 0), 0u)
      << console->notices[0];
  close(taken);
}

TEST_F(LateWireTest, TimeOutIsOnlyForListen) {
  struct Case {
    std::string setting;
    std::string message;
  } cases[] = {
      {"stdio,timeout=5", "timeout= is for listen:HOST:PORT only"},
      {"tcp:127.0.0.1:23,timeout=5", "timeout= is for listen:HOST:PORT only"},
      {"listen:127.0.0.1:0,timeout=0", "expected timeout=SECONDS"},
      {"listen:127.0.0.1:0,timeout=x", "expected timeout=SECONDS"},
      {"listen:127.0.0.1:0,timeout=", "expected timeout=SECONDS"},
      {"listen:127.0.0.1:0,timeout=99999999999999999999", "expected timeout=SECONDS"},
      {"listen:127.0.0.1:0,timeout=86401", "expected timeout=SECONDS"},
      {"listen:127.0.0.1:0,timeout=5,timeout=5", "the option timeout= is given twice"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::OpenWire(c.setting, &error)) << c.setting;
    EXPECT_EQ(error.rfind("wire \"" + c.setting + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.setting << ": " << error;
  }
  for (const char* ok : {"listen:127.0.0.1:0,timeout=5", "listen:127.0.0.1:0,timeout=5,telnet",
                         "listen:127.0.0.1:0,telnet,timeout=86400"}) {
    std::string error;
    auto wire = pc::OpenWire(ok, &error);
    EXPECT_TRUE(wire) << ok << ": " << error;
    if (wire) wire->Close();  // never opened: nothing to wait for
  }
}

}  // namespace

}  // namespace vellomar
