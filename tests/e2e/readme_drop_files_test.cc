// The door lines of doc/drop-files.md for other BBSes' drop files, run as a BBS
// runs them: each line is taken from the document and run by bash with only the BBS directory
// (/srv/bbs), the program's path and the serial device put in for this machine,
// and the door's settings file named (the document's lines leave it beside the
// door). DOOR32.SYS: the BBS (the shell) connects to the test, the caller, on
// descriptor 5 and uses the connection after the door; DOOR.SYS: a
// pseudo-terminal as the serial port; DORINFO1.DEF: a local logon that ends by
// the idle time-out on a fast clock.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/readme_text.h"
#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace {

using e2e::DocumentCommands;
using e2e::Replace;

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class ReadmeDropFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    e2e::MakeSampleBbs(dir);
    testing_support::WriteFile(dir + "/DOOR.INI", "TextDir = " + dir + "\nStringDir = " + dir + "\nDataDir = " +
                                                      dir + "\nLogDir = " + dir + "\n");
    commands = DocumentCommands("doc/drop-files.md", "## Under another BBS: DOOR32.SYS, DOOR.SYS, DORINFO1.DEF");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The document's line that names `drop`, for this machine.
  std::string Command(const std::string& drop) {
    for (const std::string& c : commands) {
      if (!Contains(c, drop) || c.rfind("DOOR_DROP=", 0) != 0) continue;
      std::string line = Replace(c, "/srv/bbs", dir);
      const size_t last = line.rfind(" sampledoor");
      EXPECT_NE(last, std::string::npos) << c;
      return line.substr(0, last) + " '" + SAMPLEDOOR_BINARY + "'" + line.substr(last + 11);
    }
    ADD_FAILURE() << "doc/drop-files.md has no door line for " << drop;
    return "false";
  }
  // Runs `script` under bash as the BBS does, the sysop's lines in err.txt.
  void Start(const std::string& script) {
    ASSERT_TRUE(bbs.Start({"/bin/bash", "-c", script},
                          {"DOOR_CONSOLE=none", "DOOR_INI=" + dir + "/DOOR.INI", "DOOR_CLOCK_RATE=600"}, dir,
                          dir + "/err.txt"));
  }
  std::string Err() { return testing_support::ReadFile(dir + "/err.txt"); }

  std::string dir;
  std::vector<std::string> commands;
  e2e::DoorRun bbs;
};

TEST_F(ReadmeDropFilesTest, TheDocumentGivesTheThreeDropFiles) {
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_TRUE(Contains(commands[0], "DOOR32.SYS"));
  EXPECT_TRUE(Contains(commands[1], "DOOR.SYS") && Contains(commands[1], "DOOR_COM1="));
  EXPECT_TRUE(Contains(commands[2], "DORINFO1.DEF"));
}

TEST_F(ReadmeDropFilesTest, Door32SysWithTheBbssSocket) {
  testing_support::WriteFile(dir + "/node1/DOOR32.SYS",
                             "2\r\n5\r\n38400\r\nOther BBS\r\n1\r\nJane Caller\r\nJaney\r\n50\r\n42\r\n1\r\n1\r\n");
  e2e::LoopbackListener listener;
  e2e::TcpCaller caller;
  Start("exec 5<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) + "\n" + Command("DOOR32.SYS") +
        "\ncode=$?\nprintf 'BBS AFTER THE DOOR\\r\\n' >&5\nexit $code\n");
  ASSERT_TRUE(caller.Accept(listener, 10000)) << Err();
  ASSERT_TRUE(caller.WaitFor("WELCOME SCREEN for Janey")) << caller.Plain() << Err();
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send("Tester\rn Q");
  ASSERT_TRUE(caller.WaitFor("Back to the BBS. See you soon!")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("BBS AFTER THE DOOR")) << caller.Plain();
  EXPECT_EQ(bbs.Wait(10000), 0) << Err();
}

TEST_F(ReadmeDropFilesTest, DoorSysOnASerialPort) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string lines;
  for (const char* l : {"COM1:", "38400", "8", "2", "38400", "Y", "N", "Y", "Y", "Joe Caller", "There", "1", "2",
                        "PW", "10", "3", "01/01/26", "1200", "20", "GR"})
    lines += std::string(l) + "\r\n";
  testing_support::WriteFile(dir + "/node2/DOOR.SYS", lines);
  Start(Replace(Command("DOOR.SYS"), "/dev/ttyS0", ptsname(master)));
  std::string got;
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 200 && !Contains(got, text); ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) == 1) {
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
      }
    }
    return Contains(got, text);
  };
  ASSERT_TRUE(wait_for("What shall the door call you?")) << got << Err();
  EXPECT_TRUE(Contains(got, "WELCOME SCREEN for Joe Caller")) << got;
  (void)!write(master, "Tester\rn Q", 10);
  EXPECT_TRUE(wait_for("Back to the BBS. See you soon!")) << got;
  EXPECT_EQ(bbs.Wait(10000), 0) << Err();
  close(master);
}

TEST_F(ReadmeDropFilesTest, DorInfo1DefLocal) {
  testing_support::WriteFile(dir + "/NODE1/DORINFO1.DEF",
                             "Riverside\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nLocal\r\nHometown\r\n"
                             "1\r\n30\r\n25\r\n");
  Start(Command("DORINFO1.DEF"));
  EXPECT_EQ(bbs.Wait(15000), 0) << Err();
  EXPECT_TRUE(Contains(Err(), "User timeout")) << Err();
}

}  // namespace

}  // namespace vellomar
