// Files the door writes for the BBS that cannot be written, and a second door on
// a node that is running, through the real sample door with a headless console:
// the sysop reads each of them in a line of its own and again in the line that
// tells how the run ended, and the run leaves no half-made file behind. A caller
// whose input has ended gives the shutdown (and its node file) at once.
//
// A read-only data directory is a read-only bind mount, a full disk a small
// tmpfs, each in a mount namespace of the test's own (unshare), so that they work
// for root as for any user and touch nothing outside the test's directory.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

class UnwrittenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    bbs = dir + "/bbs";
    std::filesystem::create_directory(bbs);
    e2e::MakeSampleBbs(bbs);
    testing_support::WriteFile(bbs + "/NODE.1", std::string(106, 'U'));
    if (RunProcess({"/usr/bin/unshare", "-rm", "/bin/true"}, {}, dir).exit_code != 0)
      GTEST_SKIP() << "no mount namespace for the test";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The sample door in the BBS after `prepare` (shell commands run as root of the
  // test's own mount namespace), its caller's input at its end; then the listing
  // of the BBS directory, as the door left it, in dir/listing.
  ProcessResult Door(const std::string& prepare) {
    const std::string script = prepare + " && \"$0\" 1 </dev/null; code=$?; ls \"$1\" > \"$2\"; exit $code";
    return RunProcess({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, SAMPLEDOOR_BINARY, bbs, dir + "/listing"},
                      e2e::DoorEnv(bbs, {"DOOR_COM1=stdio", "DOOR_CONSOLE=none"}), bbs);
  }

  std::string dir, bbs;
};

TEST_F(UnwrittenFilesTest, AReadOnlyDataDirectoryIsToldAndEndsTheLine) {
  const ProcessResult r = Door("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> texts = e2e::StderrTexts(r.err, "1", "sampledoor");
  const std::string told = "node file " + bbs + "/NODE.1 not written: file access denied";
  EXPECT_TRUE(Contains(texts, "■ " + told)) << r.err;
  ASSERT_FALSE(texts.empty()) << r.err;
  EXPECT_EQ(texts.back(), "ended: Lost carrier, " + told + " (exit code 0)");
  EXPECT_EQ(ReadFile(bbs + "/NODE.1"), std::string(106, 'U'));
}

TEST_F(UnwrittenFilesTest, AFullDiskIsToldAndLeavesNoPartOfANodeFile) {
  // The BBS's files on a small file system, then filled up.
  const ProcessResult r = Door(
      "cp -a \"$1\" \"$1.files\" && mount -t tmpfs -o size=512k none \"$1\" && cp -a \"$1.files/.\" \"$1\" && "
      "{ dd if=/dev/zero of=\"$1/FILLER\" bs=4k 2>/dev/null; true; }");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> texts = e2e::StderrTexts(r.err, "1", "sampledoor");
  const std::string told = "node file " + bbs + "/NODE.1 not written: disk write error";
  EXPECT_TRUE(Contains(texts, "■ " + told)) << r.err;
  ASSERT_FALSE(texts.empty()) << r.err;
  EXPECT_EQ(texts.back(), "ended: Lost carrier, " + told + " (exit code 0)");
  const std::string listing = ReadFile(dir + "/listing");
  EXPECT_NE(listing.find("NODE.1\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("NODE1.NEW"), std::string::npos) << listing;
}

// Capture on, and the log directory full: the capture file's write is a fatal
// error (the capture is the sysop's record of the call), its number, what was
// done and the file named on the sysop's screen and in the last line.
TEST_F(UnwrittenFilesTest, ACaptureFileOnAFullDiskIsAFatalErrorThatNamesIt) {
  std::string drop = testing_support::ReadFile(bbs + "/KOLDOOR.1");
  drop[757] = 1;  // CaptureOn, at its offset in the drop record
  testing_support::WriteFile(bbs + "/KOLDOOR.1", drop);
  const ProcessResult r = Door(
      "cp -a \"$1\" \"$1.files\" && mount -t tmpfs -o size=512k none \"$1\" && cp -a \"$1.files/.\" \"$1\" && "
      "{ dd if=/dev/zero of=\"$1/FILLER\" bs=4k 2>/dev/null; true; }");
  EXPECT_EQ(r.exit_code, 101) << r.err;
  const std::vector<std::string> texts = e2e::StderrTexts(r.err, "1", "sampledoor");
  const std::string told = "101: disk write error while writing " + bbs + "/KOLCAP.1";
  EXPECT_TRUE(Contains(texts, "Runtime error " + told)) << r.err;
  ASSERT_FALSE(texts.empty()) << r.err;
  EXPECT_EQ(texts.back(), "ended: error " + told + " (exit code 101)");
}

// The first door waits for its caller's answer; the second is refused with exit
// code 1 and names the first one's process; once the first has ended, a door
// starts again (the lock went with the first; its file stays).
TEST(SecondDoorTest, ASecondDoorOnARunningNodeIsRefusedNamingTheFirst) {
  const std::string dir = e2e::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  e2e::MakeSampleBbs(dir);
  int caller[2];
  ASSERT_EQ(pipe(caller), 0);
  e2e::DoorRun first;
  ASSERT_TRUE(first.Start({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(dir, {"DOOR_COM1=stdio", "DOOR_CONSOLE=none"}),
                          dir, dir + "/first.err", caller[0]));
  close(caller[0]);
  bool locked = false;
  for (int i = 0; i < 1000 && !locked; ++i) {
    locked = std::filesystem::exists(dir + "/NODE1.LCK") && ReadFile(dir + "/NODE1.LCK").size() > 2;
    if (!locked) usleep(10000);
  }
  ASSERT_TRUE(locked) << ReadFile(dir + "/first.err");

  const ProcessResult second =
      RunProcess({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(dir, {"DOOR_COM1=stdio", "DOOR_CONSOLE=none"}), dir);
  EXPECT_EQ(second.exit_code, 1) << second.err;
  const std::string told =
      "Node 1 is in use by process " + std::to_string(first.pid()) + " (sampledoor): one door at a time on a node";
  const std::vector<std::string> texts = e2e::StderrTexts(second.err, "1", "sampledoor");
  EXPECT_TRUE(Contains(texts, "■ " + told)) << second.err;
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "ended: " + told + " (exit code 1)");

  close(caller[1]);  // the first caller's line ends: Lost carrier
  EXPECT_EQ(first.Wait(20000), 0) << ReadFile(dir + "/first.err");
  const ProcessResult third =
      RunProcess({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(dir, {"DOOR_COM1=stdio", "DOOR_CONSOLE=none"}), dir);
  EXPECT_EQ(third.exit_code, 0) << third.err;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

}  // namespace vellomar
