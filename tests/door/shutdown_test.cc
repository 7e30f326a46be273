// The ends of a door run on a local logon: the quiet close, the shutdown with its
// exit code and closing lines, and the activity log.
#include "door/shutdown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/framework_reset.h"
#include "door/startup.h"
#include "door/string_table.h"
#include "door/write_troubles.h"
#include "platform/cpu/cpu.h"
#include "platform/bios/video.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using door_testing::BbsTest;
using testing_support::ReadFile;
using testing_support::ScreenRow;
using testing_support::WriteFile;

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }
const std::string kRule(76, '\xC4');
const std::string kClosing = "\xFE Closing Comport.";

TEST(ClosingBannerTest, Is73Characters) { EXPECT_EQ(std::strlen(kBannerLine73), 73u); }

// The call ends the way the test picked.
struct Ending {
  uint8_t code;
  std::string reason;
  bool hangup;
};
Ending g_ending;

void FoundHandler() {}
void DoorHandler() {}

int StartUpThenShutDown() {
  DoorStartUp();
  pc::SetIntVec(0x1B, DoorHandler);
  pc::SetIntVec(0x23, DoorHandler);
  ShutDown(g_ending.code, g_ending.reason, g_ending.hangup);
}

int StartUpThenCloseDoor() {
  DoorStartUp();
  CloseDoor();
  return 0;
}

class ShutDownTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    PutFlag(config.b(), 5321, true);  // a 50-line node on a 50-row screen
    drop.SetStatusLineOn(true);
    WriteBbs();
    pc::SetTextMode(3, true);
    pc::SetIntVec(0x1B, FoundHandler);
    pc::SetIntVec(0x23, FoundHandler);
  }
};

TEST_F(ShutDownTest, LocalLogonEndsWithNodeFileClosingLinesAndTheCode) {
  const std::vector<Ending> endings = {
      {0, "Lost carrier", true}, {0, "Usertime expired", true}, {100, "Sysop exit.", false}, {0, "", true}};
  for (const Ending& e : endings) {
    SCOPED_TRACE("reason \"" + e.reason + "\", code " + std::to_string(e.code));
    ResetFramework();
    pc::SetTextMode(3, true);
    console->notices.clear();
    WriteFile(data_dir + "/NODE.1", std::string(106, '\x55'));
    g_ending = e;

    EXPECT_EQ(Run({"1"}, StartUpThenShutDown), e.code);

    // The node is idle: the caller's handle, activity 0.
    std::string node = ReadFile(data_dir + "/NODE.1");
    ASSERT_EQ(node.size(), 106u);
    EXPECT_EQ(node.substr(0, 11), "\x0AZed Tester");
    EXPECT_EQ(node[71], 0);
    // 80 by 25 in colour, no status line, no window; the closing lines from the top.
    EXPECT_EQ(pc::ScreenRows(), 25);
    EXPECT_EQ(pc::Video().mode, 3);
    EXPECT_EQ(pc::WindowTop(), 1);
    EXPECT_EQ(pc::WindowBottom(), 25);
    EXPECT_EQ(ScreenRow(1), Padded(kBannerLine73));
    EXPECT_EQ(ScreenRow(2), Padded(kRule));
    // No port was open: nothing to close.
    std::vector<std::string> lines{kBannerLine73, kRule};
    if (!e.reason.empty()) lines.push_back("\xFE " + e.reason);
    EXPECT_EQ(ScreenRow(3), Padded(e.reason.empty() ? "" : "\xFE " + e.reason));
    EXPECT_EQ(console->notices, lines);
    // The memory is given back and the break vectors are as the door found them.
    EXPECT_EQ(GetString(1), "");
    EXPECT_EQ(pc::GetIntVec(0x1B), FoundHandler);
    EXPECT_EQ(pc::GetIntVec(0x23), FoundHandler);
  }
}

TEST_F(ShutDownTest, ShutDownClosesTheCaptureFile) {
  drop.SetCaptureOn(true);
  WriteBbs();
  WriteFile(log_dir + "/KOLCAP.1", "earlier\r\n");
  g_ending = {0, "Lost carrier", true};
  EXPECT_EQ(Run({"1"}, StartUpThenShutDown), 0);
  EXPECT_FALSE(Door().CaptureFile);
  EXPECT_EQ(ReadFile(log_dir + "/KOLCAP.1"), "earlier\r\n");
}

TEST_F(ShutDownTest, CloseDoorLeavesTheScreenAndReleasesTheDoor) {
  drop.SetCaptureOn(true);
  WriteBbs();
  WriteFile(log_dir + "/placeholder", "");
  EXPECT_EQ(Run({"1"}, StartUpThenCloseDoor), 0);
  EXPECT_FALSE(Door().CaptureFile);
  EXPECT_TRUE(std::filesystem::exists(log_dir + "/KOLCAP.1"));
  EXPECT_EQ(GetString(1), "");
  EXPECT_TRUE(console->notices.empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir + "/NODE.1"));  // only the shutdown writes it
  EXPECT_EQ(pc::WindowTop(), 3);  // the door's layout stays for the BBS to take over
}

class ActivityLogTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    PutText(Config().b(), 723, 121, log_dir);
    Drop().node[1118 - 1000] = 4;
    WriteFile(log_dir + "/placeholder", "");
  }
};

TEST_F(ActivityLogTest, RemoteCallAppendsTimedEntries) {
  WriteLog("Sysop started linechat.");
  clock->Advance(65 * 1000);
  WriteLog("Sysop ended linechat.");
  EXPECT_EQ(ReadFile(log_dir + "/LOG4.TXT"),
            "10:00:00  Sysop started linechat.\r\n10:01:05  Sysop ended linechat.\r\n");
}

TEST_F(ActivityLogTest, ExistingLogIsKept) {
  WriteFile(log_dir + "/log4.txt", "09:00:00  Sysop started splitchat.\r\n");
  WriteLog("Sysop ended splitchat.");
  EXPECT_EQ(ReadFile(log_dir + "/log4.txt"),
            "09:00:00  Sysop started splitchat.\r\n10:00:00  Sysop ended splitchat.\r\n");
}

TEST_F(ActivityLogTest, LocalLogonIsNotLogged) {
  Drop().SetLocalOnly(true);
  WriteLog("Sysop started linechat.");
  EXPECT_FALSE(std::filesystem::exists(log_dir + "/LOG4.TXT"));
}

// A log that cannot be written loses its entries and the door goes on; the
// sysop is told once for each file, and the end line names it. A missing log
// directory, a directory where the log should be, and a write that fails.
TEST_F(ActivityLogTest, AnUnwritableLogIsToldOnceAndTheDoorGoesOn) {
  ResetWriteTroubles();
  console->notices.clear();
  PutText(Config().b(), 723, 121, dir + "/NOLOGS");
  WriteLog("Sysop started linechat.");
  WriteLog("Sysop ended linechat.");
  EXPECT_FALSE(std::filesystem::exists(dir + "/NOLOGS"));
  const std::string missing = "activity log " + dir + "/NOLOGS\\LOG4.TXT not written: path not found";
  EXPECT_EQ(console->notices, std::vector<std::string>{"\xFE " + missing});

  WriteFile(log_dir + "/LOG4.TXT/inside", "");  // a directory where the log should be
  PutText(Config().b(), 723, 121, log_dir);
  WriteLog("Sysop started linechat.");
  const std::string directory = "activity log " + log_dir + "/LOG4.TXT not written: file access denied";
  EXPECT_EQ(console->notices.back(), "\xFE " + directory);
  EXPECT_EQ(WhatTheRunWentWithout().find(missing + ", " + directory), 0u) << WhatTheRunWentWithout();

  std::filesystem::remove_all(log_dir + "/LOG4.TXT");
  ResetWriteTroubles();
  console->notices.clear();
  pc::SetDosCallWatcher([](pc::DosCall* call) {
    return call->kind == pc::DosCall::kWrite || call->kind == pc::DosCall::kClose ? int{pc::kDosDiskWrite}
                                                                                  : int{pc::kDosOk};
  });
  WriteLog("Sysop started splitchat.");
  pc::SetDosCallWatcher(nullptr);
  EXPECT_EQ(console->notices, std::vector<std::string>{"\xFE activity log " + log_dir +
                                                       "/LOG4.TXT not written: disk write error"});
  ResetWriteTroubles();
}

}  // namespace

}  // namespace vellomar
