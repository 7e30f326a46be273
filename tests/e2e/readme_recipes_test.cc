// The recipes of doc/recipes.md, run as a sysop types them: each
// command line of the three ways a BBS starts the door is taken from the document and
// run by the shell on the demo BBS (demo/make-demo.sh), with the caller on the
// line it names. Only the BBS directory (/srv/bbs), the program's path and, for
// listen:, the port are put in for this machine. And the same BBS with Linux paths
// in its files, without drive mapping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/readme_text.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using e2e::DocumentCommands;
using e2e::Replace;

using testing_support::ProcessResult;
using testing_support::RunProcess;

// The door's bytes without the telnet commands (IAC and two bytes; a doubled FFh
// is one data byte FFh).
std::string TelnetData(const std::string& in) {
  std::string data;
  for (size_t i = 0; i < in.size(); ++i) {
    if (static_cast<unsigned char>(in[i]) != 0xFF) {
      data += in[i];
    } else if (i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) == 0xFF) {
      data += in[i++];
    } else {
      i += 2;
    }
  }
  return data;
}

std::string ReadToEnd(int fd) {
  std::string out;
  for (int quiet = 0; quiet < 75;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) {
      ++quiet;
      continue;
    }
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// What the demo's node 2 sends its caller: the report, its first and best user,
// and the totals of the four nodes.
void ExpectTheDemoReport(const std::string& received) {
  const std::string data = TelnetData(received);
  EXPECT_EQ(data.rfind("\x1b[2J\x1b[H", 0), 0u) << data;
  EXPECT_NE(data.find("o1\x1b[1;34;40m. \x1b[1;36;40mGigabyte"), std::string::npos) << data;
  EXPECT_NE(data.find("vELLOMAR"), std::string::npos) << data;
  EXPECT_NE(received.find("\xFF\xFB\x01"), std::string::npos) << "telnet: WILL ECHO offered";
}

class ReadmeRecipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    ProcessResult made = RunProcess(
        {"/bin/bash", std::string(SOURCE_DIR) + "/demo/make-demo.sh", testing_support::BbsfileBinary(), dir}, {}, dir);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    commands = DocumentCommands("doc/recipes.md", "## The three ways a Linux BBS starts a door");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The document's line for `wire` (the one with DOOR_COM1='<wire>...'), for this
  // machine.
  std::string Command(const std::string& wire) {
    for (const std::string& c : commands) {
      if (c.find("DOOR_COM1='" + wire) == std::string::npos) continue;
      std::string line = Replace(c, "/srv/bbs", dir);
      return Replace(line, " vellomar ", " '" + testing_support::DoorBinary() + "' ");
    }
    ADD_FAILURE() << "doc/recipes.md has no command with DOOR_COM1='" << wire;
    return "false";
  }

  std::string dir;
  std::vector<std::string> commands;
};

TEST_F(ReadmeRecipesTest, TheRecipesGiveTheThreeWays) {
  ASSERT_EQ(commands.size(), 3u);
  for (const std::string& c : commands) {
    EXPECT_EQ(c.rfind("KOLTAN='C:\\KOLTAN' DOOR_DRIVE_C=/srv/bbs DOOR_COM1='", 0), 0u) << c;
    EXPECT_NE(c.find(" vellomar 2"), std::string::npos) << c;
  }
}

// README's one door line is the first of the three ways, so running that one runs
// README's too.
TEST_F(ReadmeRecipesTest, TheReadmesDoorLineIsOneOfTheThreeWays) {
  const std::vector<std::string> readme = DocumentCommands("README.md", "## Run it under your BBS");
  ASSERT_EQ(readme.size(), 1u);
  EXPECT_NE(std::find(commands.begin(), commands.end(), readme[0]), commands.end()) << readme[0];
}

// The door line changes to the door's own directory first, and the colours of
// VELLOMAR.INI there are the report's: a bright red frame instead of the demo's blue.
TEST_F(ReadmeRecipesTest, TheDoorLineTakesTheColoursOfTheDoorsDirectory) {
  const std::vector<std::string> lines = DocumentCommands("doc/recipes.md", "## The door line");
  ASSERT_EQ(lines.size(), 1u);
  const std::string door_dir = dir + "/doors/vellomar";
  std::filesystem::create_directories(door_dir);
  testing_support::WriteFile(door_dir + "/VELLOMAR.INI", "@X0C\r\n");
  std::string line = Replace(lines[0], "/srv/bbs", dir);
  line = Replace(line, " vellomar ", " '" + testing_support::DoorBinary() + "' ");
  ProcessResult r = RunProcess({"/bin/bash", "-c", line}, {}, dir, "", 20000, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string data = TelnetData(r.out);
  EXPECT_NE(data.find("o1\x1b[1;31;40m. "), std::string::npos) << data;
  EXPECT_EQ(data.find("o1\x1b[1;34;40m. "), std::string::npos) << data;
}

TEST_F(ReadmeRecipesTest, StandardInputAndOutputBehindAListener) {
  // The listener's connection: the caller's bytes on standard input (held open as
  // a connection is), the door's on standard output.
  ProcessResult r = RunProcess({"/bin/bash", "-c", Command("stdio")}, {}, dir, "", 20000, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectTheDemoReport(r.out);
}

TEST_F(ReadmeRecipesTest, AnInheritedSocketAsDescriptor3) {
  // The BBS's socket reaches the shell as some descriptor; the BBS puts it at 3.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  fcntl(sv[1], F_SETFD, FD_CLOEXEC);  // the caller's end stays with the test
  const std::string n = std::to_string(sv[0]);
  const std::string line = (sv[0] == 3 ? "" : "exec 3<&" + n + " " + n + "<&-; ") + Command("fd:3");
  ProcessResult r = RunProcess({"/bin/bash", "-c", line}, {}, dir);
  close(sv[0]);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectTheDemoReport(ReadToEnd(sv[1]));
  close(sv[1]);
}

TEST_F(ReadmeRecipesTest, TheDoorListeningForItsCaller) {
  const int port = FreePort();
  const std::string line = Replace(Command("listen:"), ":2323", ":" + std::to_string(port));
  ProcessResult r;
  std::thread door([&] { r = RunProcess({"/bin/bash", "-c", line}, {}, dir); });
  int caller = -1;
  for (int i = 0; i < 100 && caller < 0; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      caller = s;
    } else {
      close(s);
      usleep(50000);
    }
  }
  std::string received = caller >= 0 ? ReadToEnd(caller) : "";
  if (caller >= 0) close(caller);
  door.join();
  ASSERT_GE(caller, 0) << "nobody listened: " << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectTheDemoReport(received);
}

// The demo BBS with Linux paths in its configuration and KOLTAN, no drive mapped.
TEST_F(ReadmeRecipesTest, LinuxPathsInTheBbsFilesNeedNoDriveMapping) {
  std::ifstream in(std::string(SOURCE_DIR) + "/demo/config.json");
  std::stringstream json;
  json << in.rdbuf();
  // "C:\\KOLTAN\\DATA" (in JSON) becomes "<dir>/koltan/data": the names in another
  // case than on disk, as a sysop may write them.
  std::string config = Replace(Replace(json.str(), "C:\\\\KOLTAN", dir + "/koltan"), "\\\\", "/");
  config = Replace(config, "/koltan/DATA", "/koltan/data");
  config = Replace(config, "\"ConnectSpeed\": 0", "\"ConnectSpeed\": 38400");
  testing_support::WriteBbsFile("config", config, dir + "/KOLTAN/CONFIG.2");
  ProcessResult r = RunProcess({testing_support::DoorBinary(), "2"},
                               {"KOLTAN=" + dir + "/koltan", "DOOR_COM1=stdio,telnet"}, dir, "", 20000, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("DOOR_DRIVE"), std::string::npos) << r.err;
  ExpectTheDemoReport(r.out);
}

}  // namespace

}  // namespace vellomar
