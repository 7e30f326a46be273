// The end of a run by a failed file operation.
#include "door/fatal_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "platform/cpu/cpu.h"
#include "platform/bios/video.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using door_testing::BbsTest;
using testing_support::ScreenRow;

void FoundHandler() {}
void DoorHandler() {}

pc::InterruptHandler g_serial_vector_while_running = nullptr;

// A run that is well under way (port open, own break handlers, a half-written
// line on the screen) when a write fails.
int WriteFailsMidRun() {
  DoorStartUp();
  g_serial_vector_while_running = pc::GetIntVec(0x0C);
  pc::SetIntVec(0x1B, DoorHandler);
  pc::SetIntVec(0x23, DoorHandler);
  pc::CrtWrite("Half a line", 11);
  FatalIoError(101, "C:\\BBS\\DATA\\USERS.DAT", "writing");
}

class FatalErrorTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    pc::SetIntVec(0x1B, FoundHandler);
    pc::SetIntVec(0x23, FoundHandler);
    g_serial_vector_while_running = nullptr;
  }
};

TEST_F(FatalErrorTest, ReportsTheErrorAndEndsWithItsNumber) {
  WriteBbs();
  EXPECT_EQ(Run({"1"}, WriteFailsMidRun), 101);
  const std::string report = "Runtime error 101: disk write error while writing C:\\BBS\\DATA\\USERS.DAT";
  EXPECT_EQ(console->notices, std::vector<std::string>{report});
  // The report starts a line of its own below the text that was being written.
  const int row = pc::WindowTop() + pc::WhereY() - 2;
  EXPECT_EQ(ScreenRow(row), report + std::string(80 - report.size(), ' '));
  EXPECT_EQ(ScreenRow(row - 1).substr(0, 11), "Half a line");
  // No shutdown step: no node file, no closing lines; the vectors are back.
  EXPECT_FALSE(std::filesystem::exists(data_dir + "/NODE.1"));
  EXPECT_EQ(pc::GetIntVec(0x1B), FoundHandler);
  EXPECT_EQ(pc::GetIntVec(0x23), FoundHandler);
}

TEST_F(FatalErrorTest, ReleasesTheSerialPortsReceiveHandler) {
  // A UART node on COM1 (IRQ 4, vector 0Ch).
  PutInt32(config.b(), 858, 2400);
  config.bytes[856] = 2;
  config.bytes[857] = 1;
  config.bytes[862] = 'N';
  config.bytes[863] = 8;
  config.bytes[864] = 1;
  WriteBbs();
  EXPECT_EQ(Run({"1"}, WriteFailsMidRun), 101);
  EXPECT_NE(g_serial_vector_while_running, nullptr);
  EXPECT_EQ(pc::GetIntVec(0x0C), nullptr);
}

}  // namespace

}  // namespace vellomar
