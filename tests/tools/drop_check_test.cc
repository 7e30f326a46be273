// `bbsfile check --drop PATH`: the report of what the door reads from another
// BBS's drop file, whole, for a file found through the drive mapping; and the
// refusals, with exit code 1.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::WriteFile;

// Runs `bbsfile check --drop` as its own process on drop files written into the test's directory,
// and compares exit code and standard output. Check maps drive D: to that directory, so a test can
// name its file by DOS path or by host path. One report is compared whole, two by chosen lines,
// and three refusals must end with 1.
class DropCheckTest : public testing_support::MachineTest {
 protected:
  ProcessResult Check(const std::string& path) {
    return RunProcess({testing_support::BbsfileBinary(), "check", "--drop", path}, {"DOOR_DRIVE_D=" + dir}, dir);
  }
};

TEST_F(DropCheckTest, Door32SysThroughTheDriveMapping) {
  // Written in capitals and asked for in small letters, so the file must be found without regard
  // to case. Its ninth line, 42 minutes, comes back as 42 * 60 = 2520 seconds.
  WriteFile(dir + "/NODE3/DOOR32.SYS",
            "2\r\n5\r\n38400\r\nOther BBS\r\n1\r\nJane Caller\r\nJaney\r\n50\r\n42\r\n1\r\n3\r\n");
  const ProcessResult r = Check("D:\\node3\\door32.sys");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Compared whole, so a report line added, dropped or moved fails here. The file gives no sysop
  // or page length, hence the DOOR.INI fallbacks, and the location stays empty.
  EXPECT_EQ(r.out,
            "drop file   D:\\node3\\door32.sys -> " + dir + "/NODE3/DOOR32.SYS\n"
            "kind        DOOR32.SYS\n"
            "line        socket on descriptor 5, as COM1 (telnet: FFh doubled, commands out; no negotiation of the "
            "door's)\n"
            "speed       38400 bps, N,8,1\n"
            "node        3\n"
            "BBS         Other BBS\n"
            "sysop       (none: DOOR.INI SysopName, \"Sysop\" by default)\n"
            "handle      Janey\n"
            "real name   Jane Caller\n"
            "location    \n"
            "security    50\n"
            "time left   42 minutes (2520 seconds)\n"
            "graphics    ANSI\n"
            "page length (none: DOOR.INI PageLength, 24 by default)\n");
}

TEST_F(DropCheckTest, DorInfoLocalAndDoorSysOnAPort) {
  // No line of the file holds the node: the 2 comes from the name DORINFO2.DEF. COM0 makes the
  // logon local.
  WriteFile(dir + "/DORINFO2.DEF",
            "Riverside\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nLocal\r\nHometown\r\n0\r\n30\r\n25\r\n-1\r\n");
  ProcessResult r = Check(dir + "/DORINFO2.DEF");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* line : {"kind        DORINFOx.DEF\n", "line        local logon (no port)\n", "node        2\n",
                           "sysop       Sam Sysop\n", "handle      Ann Local\n", "graphics    plain text\n",
                           "driver      FOSSIL (line 13 is -1)\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  std::string doorsys;
  for (const char* l : {"COM2:", "9600", "8", "4", "9600", "Y", "N", "Y", "Y", "Joe", "There", "1", "2", "PW", "10",
                        "3", "01/01/26", "600", "10", "GR", "25"})
    doorsys += std::string(l) + "\r\n";
  // The 21st and last line, 25, is the page length. Check sets no DOOR_COM2, which brings up the
  // standard input wording.
  WriteFile(dir + "/DOOR.SYS", doorsys);
  r = Check(dir + "/DOOR.SYS");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("line        COM2 without DOOR_COM2: standard input and output as COM2 when they are the "
                       "caller's (set DOOR_COM2=stdio where they are a terminal)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("page length 25\n"), std::string::npos) << r.out;
}

TEST_F(DropCheckTest, RefusedAndMissing) {
  // Two lines where 11 are due: the refusal names the count, not the word in the number's place.
  WriteFile(dir + "/DOOR32.SYS", "2\r\nseven\r\n");
  ProcessResult r = Check(dir + "/DOOR32.SYS");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "drop file   " + dir + "/DOOR32.SYS\nrefused: DOOR32.SYS: 2 lines, expected 11\n");
  r = Check(dir + "/NONE.SYS");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "drop file   " + dir + "/NONE.SYS\nmissing: file not found\n");
  // Drive Q: has no mapping, so the path is reported, not the file.
  r = Check("Q:\\DOOR.SYS");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "drop file   Q:\\DOOR.SYS\nmissing: path not found\n");
}

}  // namespace

}  // namespace vellomar
