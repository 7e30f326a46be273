// The door on a serial line (a pseudo-terminal standing in for the device) at a
// speed that has no constant of the line's: while the caller is on, the line runs
// at exactly the node's ConnectSpeed, as the UART driver programs it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

class SerialSpeedTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);  // the door must not hold the caller's side open
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Reads the caller's side until `text` came (at most 10 s).
  bool WaitFor(const std::string& text) {
    for (int quiet = 0; received.find(text) == std::string::npos && quiet < 50;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) {
        ++quiet;
        continue;
      }
      char buf[1024];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      received.append(buf, static_cast<size_t>(n));
    }
    return received.find(text) != std::string::npos;
  }

  std::string dir;
  int master = -1;
  std::string received;
};

TEST_P(SerialSpeedTest, TheLineRunsAtTheNodesSpeedWhileTheCallerIsOn) {
  e2e::SampleBbsOptions o;
  o.speed = GetParam();
  e2e::MakeSampleBbs(dir, o);
  std::vector<std::string> env{"KOLTAN=" + dir, "DOOR_CONSOLE=none", std::string("DOOR_COM1=") + ptsname(master)};
  ProcessResult result;
  std::thread door([&] { result = RunProcess({SAMPLEDOOR_BINARY, "1"}, env, dir); });
  const bool asked = WaitFor("What shall the door call you?");
  termios2 line{};
  const int got = ioctl(master, TCGETS2, &line);
  close(master);  // the caller hangs up
  master = -1;
  door.join();
  ASSERT_TRUE(asked) << received << result.err;
  ASSERT_EQ(got, 0);
  EXPECT_NE(result.exit_code, -1) << "the door ends when the caller hangs up: " << result.err;
  EXPECT_EQ(line.c_ospeed, static_cast<unsigned>(GetParam()));
  EXPECT_EQ(line.c_ispeed, static_cast<unsigned>(GetParam()));
  EXPECT_EQ(line.c_cflag & CBAUD, static_cast<tcflag_t>(GetParam() == 38400 ? B38400 : BOTHER));
}

INSTANTIATE_TEST_SUITE_P(ConnectSpeeds, SerialSpeedTest, ::testing::Values(14400, 28800, 38400));

}  // namespace

}  // namespace vellomar
