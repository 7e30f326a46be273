// The sample door under other BBSes, run as a sysop runs it (a real terminal as
// the sysop's screen): from a DOOR32.SYS with the caller's connected socket
// handed over by a BBS (a shell that opens the connection to the test, which is
// the caller, and keeps it after the door), from a DOOR.SYS on COM1 with a
// pseudo-terminal as the serial line, and from a DORINFO1.DEF on a local logon.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A colour sequence (SGR) among the bytes: what a caller without ANSI never gets.
bool HasColours(const std::string& bytes) {
  return std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*m"));
}

// The door's settings for the test BBS's files (MakeSampleBbs): everything in `dir`.
void WriteDoorIni(const std::string& dir, int page_length = 24) {
  testing_support::WriteFile(dir + "/DOOR.INI",
                             "; the sample door under another BBS\r\n"
                             "TextDir = " + dir + "\r\nStringDir = " + dir + "\r\nDataDir = " + dir +
                                 "\r\nLogDir = " + dir + "\r\nHangupText = ATH0\r\nPageLength = " +
                                 std::to_string(page_length) + "\r\nMacro1 = " + kMacro1 + "\r\n");
}

class Door32SocketTest : public SampleDoorTest {
 protected:
  // The BBS: a shell that connects to the caller (the test) on descriptor 5,
  // writes DOOR32.SYS naming it, runs the door, notes its exit code and then uses
  // the connection itself: a line to the caller and the caller's answer.
  void StartDoor(int page_length = 24, const std::string& emulation = "1") {
    MakeSampleBbs(dir);
    WriteDoorIni(dir, page_length);
    testing_support::WriteFile(dir + "/DOOR32.SYS", "2\r\n5\r\n38400\r\nOther BBS 2.0\r\n17\r\nJane Caller\r\n"
                                                    "Janey\r\n50\r\n42\r\n" + emulation + "\r\n1\r\n");
    testing_support::WriteFile(
        dir + "/bbs.sh",
        "cd '" + dir + "' || exit 9\n"
        "exec 5<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) + "\n"
        "DOOR_DROP='" + dir + "/DOOR32.SYS' DOOR_INI='" + dir + "/DOOR.INI' DOOR_CONSOLE=tty '" +
            SAMPLEDOOR_BINARY + "'\n"
        "echo $? > '" + dir + "/exit-code'\n"
        "printf 'BBS AFTER THE DOOR\\r\\n' >&5\n"
        "read -r -t 10 answer <&5 && echo \"$answer\" > '" + dir + "/answer'\n"
        "sleep 30\n");
    pane = std::make_unique<testing_support::TmuxPane>(80, 25);
    ASSERT_TRUE(pane->Start("exec bash '" + dir + "/bbs.sh'"));
    ASSERT_TRUE(caller.Accept(listener, 10000)) << pane->Capture();
  }

  // After the door: the BBS's connection still carries its bytes both ways.
  void ExpectConnectionStillTheBbss() {
    ASSERT_TRUE(caller.WaitFor("BBS AFTER THE DOOR")) << caller.Plain();
    caller.Send("caller still here\n");
    std::string answer;
    for (int i = 0; i < 250 && answer.empty(); ++i) {
      answer = testing_support::ReadFile(dir + "/answer");
      if (answer.empty()) usleep(20000);
    }
    EXPECT_EQ(answer, "caller still here\n");
  }
};

// The welcome, the line input (with a telnet command amid the keys, Enter as CR
// NUL), the more prompt, the caller's name and time on the status line, the way
// back to the BBS; the door negotiates nothing and the BBS keeps the connection.
TEST_F(Door32SocketTest, RunsOnTheHandedSocketAndLeavesItToTheBbs) {
  StartDoor(10);
  ASSERT_TRUE(caller.WaitFor("WELCOME SCREEN for Janey")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  EXPECT_FALSE(Contains(caller.raw(), "\xFF")) << "no negotiation of the door's own";
  EXPECT_TRUE(HasColours(caller.raw())) << "ANSI for emulation 1";
  caller.Send(std::string("Tes\xFF\xF1ter\r", 9) + std::string(1, '\0'));
  ASSERT_TRUE(caller.WaitFor("Hello, Tester!")) << caller.Plain();
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor(kMorePrompt)) << caller.Plain();
  caller.Send("N\r");
  ASSERT_TRUE(caller.WaitFor(kPausePrompt)) << caller.Plain();
  caller.Send(" ");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  ASSERT_TRUE(pane->WaitFor(" User:Janey", 5000)) << pane->Capture();
  EXPECT_TRUE(pane->WaitFor("Time:        42", 5000)) << pane->Capture();
  caller.Send("T");
  ASSERT_TRUE(caller.WaitFor("You have 42 minutes left.")) << caller.Plain();
  caller.Send("Q");
  ASSERT_TRUE(caller.WaitFor("Back to the BBS. See you soon!")) << caller.Plain();
  EXPECT_EQ(WaitExit(), 0);
  ExpectConnectionStillTheBbss();
  EXPECT_FALSE(std::filesystem::exists(dir + "/NODE.1")) << "no node file for another BBS";
}

TEST_F(Door32SocketTest, AltXLeavesTheConnectionToTheBbs) {
  StartDoor();
  ReachMenu();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
  EXPECT_FALSE(Contains(caller.raw(), "ATH0"));
  ExpectConnectionStillTheBbss();
}

TEST_F(Door32SocketTest, AltHHangsUpTheCaller) {
  StartDoor();
  ReachMenu();
  ExpectSysopHangUp();
}

TEST_F(Door32SocketTest, CallerHangingUpIsLostCarrier) {
  StartDoor();
  ReachMenu();
  caller.Close();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Lost carrier")) << pane->Capture();
}

TEST_F(Door32SocketTest, AsciiEmulationSendsNoColours) {
  StartDoor(24, "0");
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  EXPECT_FALSE(HasColours(caller.raw())) << caller.raw();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// A shell that hands over a descriptor that is no socket: the notice, exit 1.
TEST_F(Door32SocketTest, HandleThatIsNoSocketEndsWithExitCode1) {
  MakeSampleBbs(dir);
  WriteDoorIni(dir);
  testing_support::WriteFile(dir + "/DOOR32.SYS",
                             "2\r\n5\r\n38400\r\nOther BBS\r\n1\r\nJane\r\nJaney\r\n50\r\n42\r\n1\r\n1\r\n");
  testing_support::ProcessResult r = testing_support::RunProcess(
      {"/bin/sh", "-c", "exec 5<>'" + dir + "/plain.txt'; exec '" + std::string(SAMPLEDOOR_BINARY) + "'"},
      {"DOOR_DROP=" + dir + "/DOOR32.SYS", "DOOR_INI=" + dir + "/DOOR.INI", "DOOR_CONSOLE=none",
       "PATH=/usr/bin:/bin"},
      dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Contains(r.err, "the drop file's descriptor 5 is not a socket")) << r.err;
}

// The caller on a serial line: the test holds the pseudo-terminal's master side.
class PtyCaller {
 public:
  PtyCaller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
  }
  ~PtyCaller() {
    if (master_ >= 0) close(master_);
  }
  const std::string& path() const { return path_; }
  void Send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  bool WaitFor(const std::string& text, int timeout_ms = 10000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      const size_t at = received_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) == 1) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) received_.append(buf, static_cast<size_t>(n));
      }
    }
    return false;
  }
  const std::string& received() const { return received_; }

 private:
  int master_ = -1;
  std::string path_, received_;
  size_t seen_ = 0;
};

class OtherDropFileTest : public SampleDoorTest {
 protected:
  void StartDoor(const std::string& drop_name, const std::string& drop, const std::string& env) {
    MakeSampleBbs(dir);
    WriteDoorIni(dir);
    testing_support::WriteFile(dir + "/" + drop_name, drop);
    pane = std::make_unique<testing_support::TmuxPane>(80, 25);
    ASSERT_TRUE(pane->Start("cd '" + dir + "' && DOOR_DROP='" + dir + "/" + drop_name + "' DOOR_INI='" + dir +
                            "/DOOR.INI' DOOR_CONSOLE=tty " + env + " '" + SAMPLEDOOR_BINARY + "'; echo $? > '" +
                            dir + "/exit-code'"));
  }
};

// DOOR.SYS (its first 21 lines) on COM1: the caller's alias... none, so the
// name; no graphics; the time from the seconds line; to the menu and out.
TEST_F(OtherDropFileTest, DoorSysOnCom1OfAPty) {
  PtyCaller serial;
  ASSERT_FALSE(serial.path().empty());
  const char* lines[] = {"COM1:", "19200", "8", "1", "19200", "Y", "N", "Y", "Y", "Joe Caller", "Springfield",
                         "555-1234", "555-9876", "PW", "80", "12", "12/24/26", "1830", "30", "NG", "24"};
  std::string drop;
  for (const char* l : lines) drop += std::string(l) + "\r\n";
  StartDoor("DOOR.SYS", drop, "DOOR_COM1='" + serial.path() + "'");
  ASSERT_TRUE(serial.WaitFor("WELCOME SCREEN for Joe Caller")) << serial.received();
  ASSERT_TRUE(serial.WaitFor("What shall the door call you?")) << serial.received();
  serial.Send("Tester\r");
  ASSERT_TRUE(serial.WaitFor("Read the door's long text")) << serial.received();
  serial.Send("n");
  ASSERT_TRUE(serial.WaitFor(kPausePrompt)) << serial.received();
  serial.Send(" ");
  ASSERT_TRUE(serial.WaitFor("Your choice:")) << serial.received();
  ASSERT_TRUE(pane->WaitFor(" User:Joe Caller", 5000)) << pane->Capture();
  EXPECT_TRUE(pane->WaitFor("Time:        30", 5000)) << pane->Capture();
  serial.Send("T");
  ASSERT_TRUE(serial.WaitFor("You have 30 minutes left.")) << serial.received();
  EXPECT_FALSE(HasColours(serial.received())) << "NG: plain text" << testing::PrintToString(serial.received());
  serial.Send("Q");
  ASSERT_TRUE(serial.WaitFor("Back to the BBS. See you soon!")) << serial.received();
  EXPECT_EQ(WaitExit(), 0);
}

// DORINFO1.DEF on a local logon: the sysop is the caller at the terminal.
TEST_F(OtherDropFileTest, DorInfoLocalLogon) {
  StartDoor("DORINFO1.DEF",
            "Riverside BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nLocal\r\nHometown\r\n1\r\n30\r\n"
            "25\r\n0\r\n",
            "");
  ASSERT_TRUE(pane->WaitFor("WELCOME SCREEN for Ann Local", 10000)) << pane->Capture();
  ASSERT_TRUE(pane->WaitFor("What shall the door call you?", 5000)) << pane->Capture();
  EXPECT_TRUE(pane->WaitFor(" User:Ann Local", 5000)) << pane->Capture();
  EXPECT_TRUE(pane->WaitFor("Time:        25", 5000)) << pane->Capture();
  pane->SendText("Tester");
  pane->SendKeys("Enter");
  ASSERT_TRUE(pane->WaitFor("Read the door's long text", 5000)) << pane->Capture();
  pane->SendText("n");
  ASSERT_TRUE(pane->WaitFor(kPausePrompt, 5000)) << pane->Capture();
  pane->SendText(" ");
  ASSERT_TRUE(pane->WaitFor("Your choice:", 5000)) << pane->Capture();
  pane->SendText("T");
  ASSERT_TRUE(pane->WaitFor("You have 25 minutes left.", 5000)) << pane->Capture();
  pane->SendText("Q");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(Contains(pane->Capture(), "Back to the BBS. See you soon!")) << pane->Capture();
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
