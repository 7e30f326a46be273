// The end of a call on a remote node, over the node's real driver on the emulated
// hardware with the caller on a memory wire: what the modem and the caller are
// sent, whether the line is dropped, the node file, the closing lines and the exit
// code, for every reason the door ends a call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "platform/chips/memory_ports.h"
#include "platform/bios/video.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using door_testing::BbsTest;
using testing_support::ReadFile;
using testing_support::ScreenRow;

struct Ending {
  uint8_t code;
  const char* reason;
  bool hangup;
};
Ending g_end;

int StartUpSendThenShutDown() {
  CommInitialise();
  DoorStartUp();
  CommSend("hi");
  ShutDown(g_end.code, g_end.reason, g_end.hangup);
}

class RemoteShutDownTest : public BbsTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    driver = GetParam();
    config.bytes[856] = static_cast<uint8_t>(driver);  // 1 FOSSIL, 2 UART
    config.bytes[857] = 2;                             // COM2
    SetSpeed(38400);
    config.bytes[862] = 'N';
    config.bytes[863] = 8;
    config.bytes[864] = 1;
    PutText(config.b(), 938, 143, "ATZ");
    WriteBbs();
    caller = pc::AttachMemoryWire(machine.get(), 2, /*fossil=*/true);
  }
  int driver = 0;
  std::shared_ptr<pc::MemoryWire::Side> caller;
};

TEST_P(RemoteShutDownTest, EveryReasonWithItsLineScreenNodeFileAndCode) {
  const Ending endings[] = {
      {0, "Lost carrier", true},   {0, "Forced logoff", true}, {0, "Usertime expired", true},
      {0, "User timeout", true},   {0, "Sysop hangup.", true}, {100, "Sysop exit.", false},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.reason);
    ResetDoorSession();
    *caller = pc::MemoryWire::Side{};
    caller->dtr = true;
    testing_support::WriteFile(data_dir + "/NODE.1", std::string(106, 'x'));
    g_end = e;

    EXPECT_EQ(Run({"1"}, StartUpSendThenShutDown), e.code);

    // The modem gets the hang-up text and two carriage returns before the line
    // drops; a sysop exit sends nothing and keeps the line.
    std::string sent = caller->from_pc;
    ASSERT_EQ(sent.substr(0, 2), "hi");
    if (e.hangup) {
      EXPECT_EQ(sent.substr(2, 5), "ATZ\r\r");
      EXPECT_GE(caller->dtr_drops, 1);
    } else {
      EXPECT_EQ(sent, "hi");
      EXPECT_EQ(caller->dtr_drops, 0);
      EXPECT_TRUE(caller->dtr);
    }
    // Node file: the caller's handle, the node idle.
    std::string node = ReadFile(data_dir + "/NODE.1");
    ASSERT_EQ(node.size(), 106u);
    EXPECT_EQ(node.substr(0, 11), "\x0AZed Tester");
    EXPECT_EQ(node[71], 0);
    // The closing lines.
    EXPECT_EQ(ScreenRow(3).substr(0, 18), "\xFE Closing Comport.");
    EXPECT_EQ(ScreenRow(4).substr(0, 2 + std::string(e.reason).size()), std::string("\xFE ") + e.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RemoteShutDownTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "Fossil" : "Uart"; });

}  // namespace

}  // namespace vellomar
