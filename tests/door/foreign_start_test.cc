// The door's start from another BBS's drop file, run as a DOS program on the test
// machine: what the records hold afterwards, the working directory the BBS starts
// the door in as the default for every file (never the program's own directory), the settings file, the node from the command line, no
// node file at the end, and the notices of the files that are refused.
#include "door/foreign_start.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/start_options.h"
#include "door/startup.h"
#include "door/string_table.h"
#include "platform/chips/com_ports.h"
#include "platform/boot.h"
#include "platform/dos/process.h"
#include "platform/handed_line.h"
#include "platform/terminal/console_none.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using testing_support::ScreenRow;
using testing_support::WriteFile;

// The door's program file, installed in a directory of programs of its own.
std::string g_program;

std::vector<std::string> WithProgram() {
  std::vector<std::string> args{g_program};
  for (int i = 1; i <= pc::ParamCount(); ++i) args.push_back(pc::ParamStr(i));
  return args;
}

int StartUpOnly() {
  pc::SetCommandLine(WithProgram());
  DoorStartUp();
  return 0;
}

int StartAndShutDown() {
  pc::SetCommandLine(WithProgram());
  DoorStartUp();
  ShutDown(0, "Sysop hangup.", true);
}

int TopListStart() {
  DoorStartUp(DoorStart::kBbsFiles);
  return 0;
}

const char kDorInfo[] =
    "Riverside BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nLocal\r\nHometown\r\n1\r\n30\r\n25\r\n0\r\n";

class ForeignStartTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The BBS starts the door in the door's directory; the program itself is
    // installed elsewhere.
    door_dir = dir + "/DOOR";
    program_dir = dir + "/BIN";
    std::filesystem::create_directories(door_dir);
    std::filesystem::create_directories(program_dir);
    g_program = program_dir + "/SAMPLE.EXE";
    WriteFile(g_program, "\x7F" "ELF the door's own program");
    was_in = std::filesystem::current_path();
    std::filesystem::current_path(door_dir);
    unsetenv("DOOR_INI");
    unsetenv("DOOR_COM1");
    unsetenv("DOOR_DROP_CHARSET");
    CommandLineStart() = StartOptions{};
    pc::NoteCallersLine("");
    pc::SetNodeForLines(0);
    WriteFile(door_dir + "/STRS1.1", door_testing::StringTableBytes(200));
  }
  void TearDown() override {
    unsetenv("DOOR_DROP");
    unsetenv("DOOR_INI");
    unsetenv("DOOR_COM1");
    unsetenv("DOOR_DROP_CHARSET");
    CommandLineStart() = StartOptions{};
    pc::SetNodeForLines(0);
    for (int fd : sockets)
      if (fd >= 0) close(fd);
    sockets[0] = sockets[1] = -1;
    std::filesystem::current_path(was_in);
    MachineTest::TearDown();
  }
  // A connected pair: [0] the BBS's end, handed over; [1] the caller's.
  void MakeSockets() { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0); }
  // The machine's ports, as the door's boot attaches them.
  void AttachPorts() {
    std::string error;
    ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  }
  int sockets[2] = {-1, -1};
  void Place(const std::string& name, const std::string& bytes) {
    WriteFile(dir + "/" + name, bytes);
    setenv("DOOR_DROP", (dir + "/" + name).c_str(), 1);
  }
  void ExpectNotice(const std::string& message, int (*program)() = StartUpOnly) {
    console->notices.clear();
    EXPECT_EQ(Run({}, program), 1);
    const std::string shown = message.substr(0, 80);
    EXPECT_EQ(ScreenRow(3).substr(0, shown.size()), shown) << testing_support::ScreenText();
    ASSERT_GE(console->notices.size(), 3u);
    EXPECT_EQ(console->notices.back(), message);
  }
  std::string door_dir, program_dir;
  std::filesystem::path was_in;
};

// DORINFO1.DEF alone: the caller, a local logon, every file in the working
// directory (the door's own), the string table loaded, the status line showing the caller.
TEST_F(ForeignStartTest, DorInfoAloneRunsFromTheDoorsDirectory) {
  Place("DORINFO1.DEF", kDorInfo);
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 1);
  EXPECT_TRUE(Door().FromForeignDrop);
  EXPECT_EQ(Config().BoardName(), "Riverside BBS");
  EXPECT_EQ(Config().SysopName(), "Sam Sysop");
  EXPECT_EQ(Config().ConnectSpeed(), 0);
  EXPECT_EQ(Config().SystemDir(), ".");
  EXPECT_EQ(Config().DataDir(), ".");
  EXPECT_EQ(Config().LogDir(), ".");
  EXPECT_EQ(Config().NfoDir(), ".");
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(Config().LanguageDir(n), ".");
  EXPECT_TRUE(Config().ScreenLines(0));
  EXPECT_EQ(Config().StatusForeground(), 15);
  EXPECT_EQ(Caller().Handle(), "Ann Local");
  EXPECT_EQ(Caller().RealName(), "Ann Local");
  EXPECT_EQ(Caller().Location(), "Hometown");
  EXPECT_EQ(Caller().Security(), 30);
  EXPECT_EQ(Caller().TimeLeft(), 1500);
  EXPECT_EQ(Caller().Language(), 1);
  EXPECT_EQ(Caller().PageLength(), 24);
  EXPECT_EQ(Caller().DoorStartTime().size(), 8u);
  EXPECT_EQ(Drop().Graphics(), "ANS");
  EXPECT_TRUE(Drop().LocalOnly());
  EXPECT_TRUE(Drop().StatusLineOn());
  EXPECT_FALSE(Drop().CaptureOn());
  EXPECT_EQ(Drop().DropNode(), 1);
  EXPECT_EQ(Door().TimeAllowance, 1500);
  EXPECT_EQ(GetString(5), "Entry 5");
  EXPECT_NE(ScreenRow(1).find("User:Ann Local"), std::string::npos) << ScreenRow(1);
}

// The end of such a call writes no node file: the other BBS reads none.
TEST_F(ForeignStartTest, ShutdownWritesNoNodeFile) {
  Place("DORINFO1.DEF", kDorInfo);
  EXPECT_EQ(Run({}, StartAndShutDown), 0);
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind("NODE", 0), std::string::npos) << e.path();
}

// DOOR.SYS on a local logon with the settings file: its directories, the drop
// file's page length and sysop, the settings' language and status line.
TEST_F(ForeignStartTest, DoorSysWithTheSettingsFile) {
  std::string lines[] = {"COM0:", "0", "8", "2", "0", "Y", "N", "Y", "Y", "Joe Caller", "Springfield", "555",
                         "556", "PW", "110", "7", "12/24/26", "600", "10", "NG", "21"};
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  Place("DOOR.SYS", text);
  WriteFile(dir + "/TEXT/STRS2.2", door_testing::StringTableBytes(150));
  std::filesystem::create_directories(dir + "/LOGS");
  WriteFile(dir + "/door.ini", "TextDir = " + dir + "/TEXT\nStringDir = " + dir +
                                   "/TEXT\nLogDir = " + dir + "/LOGS\nLanguage = 2\nStatusLine = off\n"
                                   "SysopName = Night Sysop\nMacro1 = Hello\nCapture = on\n");
  setenv("DOOR_INI", (dir + "/door.ini").c_str(), 1);
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 2);
  EXPECT_EQ(Config().LanguageDir(2), dir + "/TEXT");
  EXPECT_EQ(Config().LogDir(), dir + "/LOGS");
  EXPECT_EQ(Config().DataDir(), ".");
  EXPECT_EQ(Config().SysopName(), "Night Sysop");
  EXPECT_EQ(Config().SysopMacro(1), "Hello");
  EXPECT_EQ(Caller().Handle(), "Joe Caller");
  EXPECT_EQ(Caller().TimeLeft(), 600);
  EXPECT_EQ(Caller().PageLength(), 21);
  EXPECT_EQ(Caller().Language(), 2);
  EXPECT_EQ(Drop().Graphics(), "ASC");  // a caller without ANSI gets the .ASC screens
  EXPECT_FALSE(Drop().StatusLineOn());
  EXPECT_TRUE(Drop().CaptureOn());
  EXPECT_EQ(GetString(150), "Entry 150");
  EXPECT_TRUE(std::filesystem::exists(dir + "/LOGS/KOLCAP.2"));
}

// DOOR.INI is read without a setting from the working directory, else from beside
// the program; the working directory's wins.
TEST_F(ForeignStartTest, DoorIniInTheWorkingDirectoryThenBesideTheProgram) {
  Place("DORINFO1.DEF", kDorInfo);
  WriteFile(program_dir + "/DOOR.INI", "BoardName = Installed Name\nStatusBackground = 4\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Config().BoardName(), "Installed Name");
  EXPECT_EQ(Config().StatusBackground(), 4);
  ResetDoorSession();
  WriteFile(door_dir + "/DOOR.INI", "BoardName = Own Name\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Config().BoardName(), "Own Name");
  EXPECT_EQ(Config().StatusBackground(), 1);
}

// Argument 1 names the node where a BBS writes DORINFO1.DEF on every node.
TEST_F(ForeignStartTest, ArgumentOneNamesTheNode) {
  Place("DORINFO1.DEF", kDorInfo);
  ASSERT_EQ(Run({"7"}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 7);
  EXPECT_EQ(Drop().DropNode(), 7);
  ResetDoorSession();
  ExpectNotice("\xFE Nodenumber expected on Commandline [1-225]", [] {
    pc::SetCommandLine({g_program, "300"});
    DoorStartUp();
    return 0;
  });
}

TEST_F(ForeignStartTest, QuickSkipsTheStringTable) {
  Place("DORINFO1.DEF", kDorInfo);
  ASSERT_EQ(Run({"1", "quick"}, StartUpOnly), 0);
  EXPECT_TRUE(Door().QuickStart);
  EXPECT_EQ(GetString(5), "");
}

// Files and lines that end the start with the notice and exit code 1.
TEST_F(ForeignStartTest, BadDropFileEndsWithNotice) {
  Place("DOOR32.SYS", "3\r\n0\r\n0\r\nBBS\r\n1\r\nA\r\nB\r\n10\r\n10\r\n1\r\n1\r\n");
  ExpectNotice("\xFE " + dir + "/DOOR32.SYS: DOOR32.SYS line 1: comm type 3 is out of range (0 to 2)");
}

TEST_F(ForeignStartTest, MissingDropFileEndsWithNotice) {
  setenv("DOOR_DROP", (dir + "/DOOR32.SYS").c_str(), 1);
  ExpectNotice("\xFE DOOR_DROP: " + dir + "/DOOR32.SYS: file not found");
}

TEST_F(ForeignStartTest, BadSettingsFileEndsWithNotice) {
  Place("DORINFO1.DEF", kDorInfo);
  WriteFile(dir + "/door.ini", "Language = 9\n");
  setenv("DOOR_INI", (dir + "/door.ini").c_str(), 1);
  ExpectNotice("\xFE " + dir + "/door.ini line 1: Language: expected a number from 1 to 5");
  ResetDoorSession();
  setenv("DOOR_INI", (dir + "/none.ini").c_str(), 1);
  ExpectNotice("\xFE DOOR_INI: " + dir + "/none.ini: file not found");
}

// However deep the program is installed, its directory is no default: a start
// never refuses over it, and no file of the door's is looked for there.
TEST_F(ForeignStartTest, AProgramDirectoryOfAnyLengthIsNoDefault) {
  Place("DORINFO1.DEF", kDorInfo);
  const std::string deep = dir + "/" + std::string(70, 'd');
  std::filesystem::create_directories(deep);
  g_program = deep + "/SAMPLE.EXE";
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Config().LanguageDir(1), ".");
  EXPECT_EQ(GetString(5), "Entry 5");
}

// DOOR32.SYS comm type 2 whose handle is no connected socket.
TEST_F(ForeignStartTest, Door32HandleThatIsNoSocketEndsWithNotice) {
  Place("DOOR32.SYS", "2\r\n900\r\n38400\r\nBBS\r\n1\r\nA\r\nB\r\n10\r\n10\r\n1\r\n1\r\n");
  std::string error;
  ASSERT_TRUE(pc::AttachComPorts(machine.get(), &error)) << error;
  ExpectNotice("\xFE the drop file's descriptor 900 is not open");
}

// What the command line names beats the settings and the drop file: the drop
// file (-D) beats DOOR_DROP, the node (-N) the drop file's and argument 1.
TEST_F(ForeignStartTest, CommandLineBeatsTheSettingAndTheDropFile) {
  WriteFile(dir + "/DORINFO3.DEF", kDorInfo);
  setenv("DOOR_DROP", (dir + "/none/DOOR32.SYS").c_str(), 1);
  CommandLineStart().drop_file = dir + "/DORINFO3.DEF";
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 3);
  EXPECT_EQ(Caller().Handle(), "Ann Local");
  ResetDoorSession();
  CommandLineStart().node = 12;
  ASSERT_EQ(Run({"7"}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 12);
  EXPECT_EQ(Drop().DropNode(), 12);
  EXPECT_EQ(pc::NodeNumberText(), "12") << "the stamped lines name the node";
  // Only the command line names a drop file: the start is from it all the same.
  ResetDoorSession();
  unsetenv("DOOR_DROP");
  CommandLineStart().node = 0;
  EXPECT_TRUE(ForeignDropNamed());
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 3);
  EXPECT_EQ(pc::NodeNumberText(), "3");
}

// The stamped lines name the drop file's node, not "?" for a command line
// without one.
TEST_F(ForeignStartTest, StampedLinesNameTheDropFilesNode) {
  Place("DORINFO0.DEF", kDorInfo);
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Door().NodeNumber, 10);
  EXPECT_EQ(pc::NodeNumberText(), "10");
}

// A caller without ANSI from every kind of file reads the ".ASC" files.
TEST_F(ForeignStartTest, PlainCallerGetsAsc) {
  const std::pair<const char*, std::string> files[] = {
      {"DOOR32.SYS", "0\r\n-1\r\n0\r\nBBS\r\n1\r\nA\r\nB\r\n10\r\n10\r\n0\r\n1\r\n"},
      {"DORINFO1.DEF",
       "Riverside BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nLocal\r\nHometown\r\n0\r\n30\r\n"
       "25\r\n0\r\n"}};
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    ResetDoorSession();
    Place(name, text);
    ASSERT_EQ(Run({}, StartUpOnly), 0);
    EXPECT_EQ(Drop().Graphics(), "ASC");
  }
}

// WWIV's seconds in DOOR32.SYS's minutes line; DOOR.INI says so for another BBS.
TEST_F(ForeignStartTest, TimeLeftAsTheBbsMeantIt) {
  Place("door32.sys", "0\n-1\n0\nWWIV 5.9\n1\nAnn\nAnnie\n10\n15180\n1\n1\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Caller().TimeLeft(), 15180);
  ResetDoorSession();
  Place("door32.sys", "0\n-1\n0\nOther\n1\nAnn\nAnnie\n10\n900\n1\n1\n");
  WriteFile(dir + "/door.ini", "Door32TimeLeft = seconds\n");
  setenv("DOOR_INI", (dir + "/door.ini").c_str(), 1);
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Caller().TimeLeft(), 900);
  ResetDoorSession();
  WriteFile(dir + "/door.ini", "Door32TimeLeft = minutes\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Caller().TimeLeft(), 900 * 60);
}

// DOOR_DROP_CHARSET=utf8: the names in code page 437.
TEST_F(ForeignStartTest, Utf8NamesInCodePage437) {
  Place("DOOR32.SYS", "0\r\n-1\r\n0\r\nBBS\r\n1\r\nZo\xC3\xAB Caller\r\nZo\xC3\xAB\r\n10\r\n10\r\n1\r\n1\r\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Caller().Handle(), "Zo\xC3\xAB") << "as the bytes stand without the setting";
  ResetDoorSession();
  setenv("DOOR_DROP_CHARSET", "utf8", 1);
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Caller().Handle(), "Zo\x89");
  EXPECT_EQ(Caller().RealName(), "Zo\x89 Caller");
}

// The caller's line, whichever way the BBS hands it over.
TEST_F(ForeignStartTest, SysopsWireBeatsTheDropFilesLine) {
  const std::string files[] = {
      "2\r\n-1\r\n57600\r\nENiGMA\r\n1\r\nA\r\nB\r\n10\r\n10\r\n1\r\n1\r\n",  // no descriptor
      "0\r\n-1\r\n0\r\nSync\r\n1\r\nA\r\nB\r\n10\r\n10\r\n1\r\n1\r\n",       // local
      "2\r\n900\r\n57600\r\nOther\r\n1\r\nA\r\nB\r\n10\r\n10\r\n1\r\n1\r\n",   // a handle
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TearDown();
    SetUp();
    MakeSockets();
    setenv("DOOR_COM1", ("fd:" + std::to_string(sockets[1])).c_str(), 1);
    AttachPorts();
    Place("DOOR32.SYS", file);
    ASSERT_EQ(Run({}, StartUpOnly), 0);
    EXPECT_EQ(Config().ComPort(), 1);
    EXPECT_NE(Config().ConnectSpeed(), 0) << "the caller is on the sysop's wire";
    EXPECT_FALSE(Drop().LocalOnly());
    EXPECT_TRUE(Door().LineKeptByBbs) << "an inherited descriptor";
    EXPECT_EQ(pc::CallersLineNote().rfind("COM1 on the sysop's wire DOOR_COM1 (the drop file says comm type ", 0), 0u)
        << pc::CallersLineNote();
  }
}

// A file that says local (comm type 0) and names a connected socket: that
// socket is the line, and time up leaves it to the BBS.
TEST_F(ForeignStartTest, LocalCommTypeWithASocketTakesTheSocket) {
  MakeSockets();
  AttachPorts();
  Place("door32.sys", "0\n" + std::to_string(sockets[0]) + "\n38400\nWWIV 5.9\n1\nAnn\nAnnie\n10\n600\n1\n1\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Config().ConnectSpeed(), 38400);
  EXPECT_FALSE(Drop().LocalOnly());
  EXPECT_TRUE(Door().LineKeptByBbs);
  EXPECT_NE(pc::CallersLineNote().find("a connected socket though the drop file says comm type 0"), std::string::npos)
      << pc::CallersLineNote();
  // Not a socket: the local logon it says.
  ResetDoorSession();
  Place("door32.sys", "0\n0\n38400\nWWIV 5.9\n1\nAnn\nAnnie\n10\n600\n1\n1\n");
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Config().ConnectSpeed(), 0);
  EXPECT_FALSE(Door().LineKeptByBbs);
}

// The command line's handle beats the drop file's.
TEST_F(ForeignStartTest, CommandLineHandleBeatsTheDropFiles) {
  MakeSockets();
  AttachPorts();
  Place("DOOR32.SYS", "2\r\n900\r\n38400\r\nBBS\r\n1\r\nA\r\nB\r\n10\r\n10\r\n1\r\n1\r\n");
  CommandLineStart().handle_given = true;
  CommandLineStart().handle = sockets[0];
  ASSERT_EQ(Run({}, StartUpOnly), 0);
  EXPECT_EQ(Config().ConnectSpeed(), 38400);
  EXPECT_EQ(pc::CallersLineNote(),
            "COM1 on the command line's handle " + std::to_string(sockets[0]) + ", a socket (telnet)");
}

// Synchronet's socket carries plain bytes: raw unless DOOR_HANDED says telnet.
TEST_F(ForeignStartTest, SynchronetsSocketIsRawUnlessTheSettingSaysSo) {
  for (const char* way : {"", "telnet", "raw"}) {
    SCOPED_TRACE(way);
    TearDown();
    SetUp();
    if (*way) setenv("DOOR_HANDED", way, 1);
    MakeSockets();
    AttachPorts();
    Place("DOOR32.SYS", "2\n" + std::to_string(sockets[0]) +
                            "\n38400\nSynchronet BBS for Linux  Version 3.22a\n1\nAnn\nAnnie\n10\n60\n1\n1\n");
    ASSERT_EQ(Run({}, StartUpOnly), 0);
    const std::string expected = std::string(*way == 't' ? "telnet" : "raw");
    EXPECT_EQ(pc::CallersLineNote(),
              "COM1 on the drop file's handle " + std::to_string(sockets[0]) + ", a socket (" + expected + ")");
    unsetenv("DOOR_HANDED");
  }
}

// The top list keeps the BBS's own start whatever DOOR_DROP says.
TEST_F(ForeignStartTest, TopListStartIgnoresTheDropFile) {
  Place("DORINFO1.DEF", kDorInfo);
  ExpectNotice("\xFE Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)", TopListStart);
}

}  // namespace

}  // namespace vellomar
