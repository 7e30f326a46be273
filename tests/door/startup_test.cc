// Door start-up run end to end as a DOS program on the test machine.
#include "door/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/framework_reset.h"
#include "door/shutdown.h"
#include "door/string_table.h"
#include "door/write_troubles.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/dos.h"
#include "platform/bios/video.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using door_testing::BbsTest;
using testing_support::ReadFile;
using testing_support::ScreenRow;
using testing_support::ScreenText;
using testing_support::WriteFile;

// The program body handed to Run. A failed start-up ends the program from inside DoorStartUp, so
// the 0 comes back only when start-up went through; any other exit code is start-up's own.
int StartUpOnly() {
  DoorStartUp();
  return 0;
}

// Fills a text with blanks to a whole 80-column row, the form ScreenRow is compared in. The text
// may have at most 80 characters, because the subtraction is unsigned and would wrap to a huge
// count.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// 0xC4 is the horizontal line character of the PC's code page 437.
const std::string kRule(76, '\xC4');

TEST(DropTrailingBackslashTest, DropsOneBackslashAtTheEnd) {
  EXPECT_EQ(DropTrailingBackslash("C:\\KOLTAN\\"), "C:\\KOLTAN");
  // Only one backslash goes, even when two stand at the end; a lone backslash becomes the empty
  // string.
  EXPECT_EQ(DropTrailingBackslash("C:\\KOLTAN\\\\"), "C:\\KOLTAN\\");
  EXPECT_EQ(DropTrailingBackslash("C:\\KOLTAN"), "C:\\KOLTAN");
  EXPECT_EQ(DropTrailingBackslash("\\"), "");
  EXPECT_EQ(DropTrailingBackslash(""), "");
}

TEST(BannerTest, NoticeBannerIs57Characters) { EXPECT_EQ(std::strlen(kBannerLine57), 57u); }

class StartUpTest : public BbsTest {
 protected:
  // A failed start-up: exit code 1, the three notice lines at the top of the
  // cleared screen and for the sysop, nothing read.
  void ExpectNotice(const std::vector<std::string>& args, const std::string& message) {
    EXPECT_EQ(Run(args, StartUpOnly), 1);
    EXPECT_EQ(ScreenRow(1), Padded(kBannerLine57));
    EXPECT_EQ(ScreenRow(2), Padded(kRule));
    EXPECT_EQ(ScreenRow(3), Padded(message));
    // The whole list is compared, so a test that calls this more than once must clear the notices
    // between calls.
    EXPECT_EQ(console->notices, (std::vector<std::string>{kBannerLine57, kRule, message}));
    EXPECT_EQ(Door().NodeNumber, 0);
  }
};

const char kKoltanMessage[] = "\xFE Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)";
const char kNodeMessage[] = "\xFE Nodenumber expected on Commandline [1-225]";

TEST_F(StartUpTest, MissingKoltanEndsWithNotice) {
  WriteBbs();
  unsetenv("KOLTAN");
  ExpectNotice({"1"}, kKoltanMessage);
}

TEST_F(StartUpTest, EmptyKoltanEndsWithNotice) {
  WriteBbs();
  setenv("KOLTAN", "", 1);
  ExpectNotice({"1"}, kKoltanMessage);
}

TEST_F(StartUpTest, KoltanIsCheckedBeforeTheNodeNumber) {
  unsetenv("KOLTAN");
  // Both the variable and the argument are bad here, so the message that appears shows which check
  // comes first.
  ExpectNotice({"x"}, kKoltanMessage);
}

TEST_F(StartUpTest, BadNodeNumbersEndWithNotice) {
  WriteBbs();
  // Besides plain nonsense, the list holds numbers that would pass if cut short: 257 becomes 1 in
  // a byte and 4294967297, which is 2^32 + 1, becomes 1 in 32 bits. The last one does not fit 64
  // bits either. 226 is just above the highest node.
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"0"}, {"00"}, {"226"}, {"257"}, {"-1"}, {"x"}, {"1x"}, {"1.5"},
      {"4294967297"}, {"99999999999999999999999999999999999999"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? std::string("(no argument)") : "argument \"" + args[0] + "\"");
    console->notices.clear();
    ExpectNotice(args, kNodeMessage);
  }
}

TEST_F(StartUpTest, MissingConfigurationEndsWithNotice) {
  // Node 225 is the highest valid node; it has no CONFIG.225.
  WriteBbs();
  // A KOLTAN that is a Linux path is told with "/" throughout.
  ExpectNotice({"225"}, "\xFE " + home + "/CONFIG.225 does not exist!");
}

TEST_F(StartUpTest, ConfigurationMessageShowsOneSeparatorAfterKoltan) {
  // The value ends in a backslash already. It has to be dropped before the file name is joined on,
  // or the message would show two separators.
  setenv("KOLTAN", (home + "\\").c_str(), 1);
  ExpectNotice({"7"}, "\xFE " + home + "/CONFIG.7 does not exist!");
}

TEST_F(StartUpTest, ConfigurationMessageNamesTheNodeWithoutLeadingZeros) {
  // "007" is accepted as node 7, and both the message and the file name are built from the number,
  // not from the argument's text.
  ExpectNotice({"007"}, "\xFE " + home + "/CONFIG.7 does not exist!");
}

TEST_F(StartUpTest, ConfigurationThatIsADirectoryDoesNotExist) {
  // Writing a file below CONFIG.1 makes CONFIG.1 itself a directory, which must not count as a
  // configuration.
  WriteFile(home + "/CONFIG.1/placeholder", "");
  ExpectNotice({"1"}, "\xFE " + home + "/CONFIG.1 does not exist!");
}

TEST_F(StartUpTest, CompleteStartUpFillsTheDoorState) {
  PutFlag(config.b(), 5317, true);  // 25 lines: the record stays as the file holds it
  WriteBbs();
  ASSERT_EQ(Run({"01"}, StartUpOnly), 0);
  const DoorSession& d = Door();
  EXPECT_EQ(d.NodeNumber, 1);
  EXPECT_FALSE(d.QuickStart);
  EXPECT_EQ(Config().bytes, config.bytes);
  EXPECT_EQ(Caller().Handle(), "Zed Tester");
  EXPECT_EQ(GetString(1), "Entry 1");
  EXPECT_EQ(GetString(200), "Entry 200");
  EXPECT_FALSE(d.PagingOn);
  EXPECT_EQ(d.LineCounter, 1);
  EXPECT_EQ(d.TimeAllowance, 1800);
  EXPECT_EQ(d.StatusPage, 1);
  EXPECT_EQ(d.LastKeyTime, "10:00:00");
  EXPECT_EQ(d.NextEvent.time, "00:00");
  EXPECT_EQ(d.NextEvent.type, 1);
  EXPECT_EQ(d.NextEvent.argument, "");
  EXPECT_EQ(d.LastEvent.time, "xx:xx");
  EXPECT_TRUE(d.BreakVectorsSaved);
  EXPECT_FALSE(d.CaptureFile);
  EXPECT_TRUE(console->notices.empty());
}

TEST_F(StartUpTest, QuickInAnyCaseSkipsTheStringTable) {
  WriteBbs();
  struct Case {
    std::string argument;
    bool quick;
  };
  // The word must match as a whole: "QUICKER" and an empty second argument both give a normal
  // start with the strings loaded.
  for (const Case& c : {Case{"QUICK", true}, Case{"quick", true}, Case{"QuIcK", true}, Case{"1", false},
                        Case{"QUICKER", false}, Case{"", false}}) {
    SCOPED_TRACE("argument 2 \"" + c.argument + "\"");
    // A reset before each run keeps the flag and the strings of the case before from deciding this
    // one.
    ResetFramework();
    ASSERT_EQ(Run({"1", c.argument}, StartUpOnly), 0);
    EXPECT_EQ(Door().QuickStart, c.quick);
    EXPECT_EQ(GetString(1), c.quick ? "" : "Entry 1");
    EXPECT_EQ(GetString(200), c.quick ? "" : "Entry 200");
  }
}

TEST_F(StartUpTest, MissingStringTableIsNoObstacle) {
  // The configuration and the drop file are written but no string table. Start-up still succeeds,
  // and a string that was not loaded reads as empty.
  WriteConfig();
  WriteDrop(drop);
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(GetString(71), "");
}

TEST_F(StartUpTest, LocalLogonIsLocalOnlyWhateverTheDropFileSays) {
  WriteBbs();
  // The drop file must say remote here, otherwise the flag found after the run could simply have
  // come from the file.
  ASSERT_FALSE(drop.LocalOnly());
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_TRUE(Drop().LocalOnly());
}

TEST_F(StartUpTest, RemoteNodeKeepsTheDropFilesLocalFlag) {
  // A speed with no driver configured: the port layer does nothing.
  SetSpeed(38400);
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "drop file says local" : "drop file says remote");
    drop.SetLocalOnly(local);
    WriteBbs();
    ResetFramework();
    ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
    EXPECT_EQ(Drop().LocalOnly(), local);
  }
}

TEST_F(StartUpTest, MissingDropFileLeavesTheCallerZero) {
  // The speed makes this a remote logon. On a local one start-up would set the local flag itself,
  // and the check that it stays false could not hold.
  SetSpeed(2400);
  WriteConfig();
  WriteStrings(200, "STRS0.1");  // a caller of language 0 gets table 0
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(Caller().Handle(), "");
  EXPECT_EQ(Caller().TimeLeft(), 0);
  EXPECT_EQ(Caller().Language(), 0);
  EXPECT_FALSE(Drop().LocalOnly());
  EXPECT_EQ(Door().TimeAllowance, 0);
  EXPECT_EQ(GetString(5), "Entry 5");
}

TEST_F(StartUpTest, AlternativeDropFileReplacesTheDropFileWhenConfigured) {
  // A copy that differs only in the handle, so the handle read back tells which of the two files
  // was used.
  DropRecord sx = drop;
  PutText(sx.user.b(), 0, 30, "Sx Caller");
  struct Case {
    bool use_sx;
    bool sx_present;
    std::string handle;
  };
  // The third case has the setting on but no such file, and start-up falls back to the ordinary
  // drop file.
  for (const Case& c : {Case{false, true, "Zed Tester"}, Case{true, true, "Sx Caller"},
                        Case{true, false, "Zed Tester"}}) {
    SCOPED_TRACE(std::string(c.use_sx ? "SXDOOR on" : "SXDOOR off") + (c.sx_present ? ", file there" : ""));
    PutFlag(config.b(), 1538, c.use_sx);
    // The file of an earlier case would otherwise still be there for the case that needs it
    // missing.
    std::filesystem::remove(data_dir + "/SXDOOR.1");
    WriteBbs();
    if (c.sx_present) WriteDrop(sx, "SXDOOR.1");
    ResetFramework();
    ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
    EXPECT_EQ(Caller().Handle(), c.handle);
  }
}

TEST_F(StartUpTest, ShortBbsFilesAreFatalReadErrors) {
  struct Case {
    std::string file;  // under dir
    size_t size;
  };
  for (const Case& c : {Case{"CONFIG.1", 0}, Case{"CONFIG.1", 9999}, Case{"DATA/KOLDOOR.1", 1452},
                        Case{"DATA/KOLDOOR.1", 10}}) {
    SCOPED_TRACE(c.file + " of " + std::to_string(c.size) + " bytes");
    // Writes all files at full length again, so that only the file shortened on the next line can
    // cause the error.
    WriteBbs();
    WriteFile(dir + "/" + c.file, std::string(c.size, 'x'));
    ResetFramework();
    console->notices.clear();
    pc::ResetVideo();
    EXPECT_EQ(Run({"1"}, StartUpOnly), 100);
    // The path is put together with DOS separators and then passed through SysopPath, which gives
    // the form the report shows.
    std::string dos_path = c.file == "CONFIG.1" ? home + "\\CONFIG.1" : data_dir + "\\KOLDOOR.1";
    std::string report = "Runtime error 100: read beyond end of file while reading " + SysopPath(dos_path);
    // The report can be longer than a row of the screen, so only its first 60 characters are
    // looked for there; the notice is compared in full.
    EXPECT_NE(ScreenText().find(report.substr(0, 60)), std::string::npos) << ScreenText();
    EXPECT_EQ(console->notices, std::vector<std::string>{report});
  }
}

TEST_F(StartUpTest, FiftyLineConfigurationOnA25RowScreenRunsWith25Lines) {
  WriteBbs();  // no screen-line choice set: 50 lines
  ASSERT_EQ(pc::ScreenRows(), 25);
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(Door().LocalLines, 25);
  // The record in memory is changed to agree with the lines really used. The flag at 5317 is
  // choice 0, 25 lines, and the one at 5321 is choice 4, 50 lines; the file had neither set.
  EXPECT_TRUE(Config().ScreenLines(0));
  EXPECT_FALSE(Config().ScreenLines(4));
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
}

TEST_F(StartUpTest, FiftyLineConfigurationOnA50RowScreenKeeps50Lines) {
  PutFlag(config.b(), 5321, true);
  WriteBbs();
  pc::SetTextMode(3, true);
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(Door().LocalLines, 50);
  EXPECT_FALSE(Config().ScreenLines(0));
  EXPECT_TRUE(Config().ScreenLines(4));
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 50);
}

TEST_F(StartUpTest, TwentyFiveLineConfigurationUses25Lines) {
  PutFlag(config.b(), 5317, true);
  WriteBbs();
  // The screen has 50 rows, yet the configured 25 lines win: the window ends at row 25 and the
  // rest is not used.
  pc::SetTextMode(3, true);
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(Door().LocalLines, 25);
  EXPECT_EQ(pc::WindowBottom(), 25);
}

TEST_F(StartUpTest, CursorStaysWhereItWasOnTheScreen) {
  WriteBbs();
  pc::GotoXY(7, 12);
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(pc::WhereX(), 7);
  // WhereY counts from the top of the window, which start-up puts at row 3, so screen row 12 is 12
  // - 3 + 1 = 10. The video state counts screen rows from 0 and has 11 for the same place.
  EXPECT_EQ(pc::WhereY(), 10);
  EXPECT_EQ(pc::Video().cursor_y, 11);
}

// The two empty handlers are never meant to run; they serve as distinct addresses to compare the
// vectors with.
void FoundHandler() {}
void DoorHandler() {}

// Replaces the Ctrl-Break vector (0x1B) and the DOS Ctrl-C vector (0x23) after start-up has saved
// them, so that the restore has something to undo.
int StartUpThenCloseWithOwnBreakHandlers() {
  DoorStartUp();
  pc::SetIntVec(0x1B, DoorHandler);
  pc::SetIntVec(0x23, DoorHandler);
  RestoreBreakVectors();
  return 0;
}

TEST_F(StartUpTest, BreakVectorsFoundAtStartUpAreRestored) {
  WriteBbs();
  pc::SetIntVec(0x1B, FoundHandler);
  pc::SetIntVec(0x23, FoundHandler);
  ASSERT_EQ(Run({"1"}, StartUpThenCloseWithOwnBreakHandlers), 0);
  EXPECT_EQ(Door().SavedInt1B, FoundHandler);
  EXPECT_EQ(pc::GetIntVec(0x1B), FoundHandler);
  EXPECT_EQ(pc::GetIntVec(0x23), FoundHandler);
}

TEST_F(StartUpTest, DriveLetterPathsAreMappedThroughTheDriveSetting) {
  // Drive C: now stands for the test directory, so C:\BBS\DATA is BBS/DATA below it. KOLTAN and
  // the two directories in the configuration all have to go through this mapping for the run to
  // succeed.
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  setenv("KOLTAN", "C:\\KOLTAN\\", 1);
  PutText(config.b(), 174, 255, "C:\\BBS\\DATA");
  PutText(config.b(), 113, 60, "C:\\BBS\\SYSTEM");
  std::string bytes(reinterpret_cast<const char*>(config.b()), config.kSize);
  WriteFile(dir + "/koltan/config.1", bytes);  // DOS names match in any case
  uint8_t drop_bytes[DropRecord::kSize];
  drop.ToBytes(drop_bytes);
  WriteFile(dir + "/BBS/DATA/KOLDOOR.1", std::string(reinterpret_cast<char*>(drop_bytes), sizeof drop_bytes));
  WriteFile(dir + "/BBS/SYSTEM/STRS1.1", door_testing::StringTableBytes(150));
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  EXPECT_EQ(Caller().Handle(), "Zed Tester");
  EXPECT_EQ(GetString(150), "Entry 150");
  // The table written above has 150 entries. A shorter table is accepted, and numbers past its end
  // read as empty.
  EXPECT_EQ(GetString(151), "");
}

TEST_F(StartUpTest, UnmappedDriveMeansNoConfiguration) {
  setenv("KOLTAN", "Q:\\KOLTAN", 1);
  // With no mapping the path stays in its DOS form, backslashes included, unlike the Linux paths
  // in the messages above.
  ExpectNotice({"3"}, "\xFE Q:\\KOLTAN\\CONFIG.3 does not exist!");
}

// Needs a drop file with capture switched on, since CaptureFile is empty otherwise. CloseDoor
// closes the file, so the test can read it after the run.
int StartUpCaptureAndClose() {
  DoorStartUp();
  Door().CaptureFile->WriteLine("captured line");
  CloseDoor();
  return 0;
}

TEST_F(StartUpTest, CaptureFileIsCreatedOrAppendedInSharedMode) {
  drop.SetCaptureOn(true);
  drop.node[1118 - 1000] = 9;  // the capture file carries DropNode, not the node
  WriteBbs();
  // Creates the log directory, because start-up does not make it and would fail to open the
  // capture file.
  WriteFile(log_dir + "/placeholder", "");
  ASSERT_EQ(Run({"1"}, StartUpCaptureAndClose), 0);
  // The DOS open mode: 0x40 lets other programs read and write the file too, and 2 asks for both
  // reading and writing.
  EXPECT_EQ(pc::DosShareMode(), 0x42);
  EXPECT_EQ(ReadFile(log_dir + "/KOLCAP.9"), "captured line\r\n");
  // The reset clears the door's state but not the disk, so the second run finds the file and must
  // add to it.
  ResetFramework();
  ASSERT_EQ(Run({"1"}, StartUpCaptureAndClose), 0);
  EXPECT_EQ(ReadFile(log_dir + "/KOLCAP.9"), "captured line\r\ncaptured line\r\n");
}

TEST_F(StartUpTest, CaptureFileThatCannotBeOpenedIsFatal) {
  drop.SetCaptureOn(true);
  WriteBbs();  // no LogDir
  // The exit code is the DOS error itself, 3 for a missing path, and the same number stands in the
  // report.
  EXPECT_EQ(Run({"1"}, StartUpOnly), pc::kDosPathNotFound);
  ASSERT_EQ(console->notices.size(), 1u);
  EXPECT_EQ(console->notices[0].rfind("Runtime error 3: path not found", 0), 0u) << console->notices[0];
  EXPECT_NE(console->notices[0].find(log_dir + "\\KOLCAP.1"), std::string::npos);
}

}  // namespace

}  // namespace vellomar
