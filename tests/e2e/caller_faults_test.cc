// What the caller sends is outside input: XOFF and XON, a flood of typed bytes
// while the door prints, a connection dropped in the middle of the report. The
// report arrives whole and unchanged, and the door always ends with its exit code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::DoorBinary;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Reads what arrives within `ms` (until end of file).
std::string ReadFor(int fd, int ms, bool* eof = nullptr) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return out;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (eof) *eof = true;
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

class CallerFaultsTest : public e2e::BbsTest {
 protected:
  CallerFaultsTest() : e2e::BbsTest({2, 1, 38400}) {}
  void TearDown() override {
    if (door.joinable()) door.join();
    e2e::BbsTest::TearDown();
  }
  // Starts the door calling this test; returns the caller's socket.
  int Call() {
    door = std::thread([this] {
      result = RunProcess(
          {DoorBinary(), "1"},
          e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port)}), dir,
          "", 30000);
    });
    pollfd p{listener.fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return -1;
    return accept(listener.fd, nullptr, nullptr);
  }
  void Send(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  e2e::LoopbackListener listener;
  std::thread door;
  ProcessResult result;
};

// The caller's XOFF is on the line before the door starts (the BBS hands over a
// connection on standard input and output), so the door holds from its first byte.
TEST_F(CallerFaultsTest, XoffHoldsTheReportUntilXon) {
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  ASSERT_EQ(write(to_door[1], "\x13", 1), 1);
  std::string koltan = "KOLTAN=" + dir;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_door[0], 0);
    dup2(from_door[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1], devnull}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* env[] = {const_cast<char*>(koltan.c_str()), const_cast<char*>("DOOR_COM1=stdio"), nullptr};
    std::string door = DoorBinary();
    execle(door.c_str(), door.c_str(), "1", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  close(to_door[0]);
  close(from_door[1]);
  std::string got = ReadFor(from_door[0], 500);
  const std::string expected = e2e::ExpectedCallerStream("\n\r");
  EXPECT_LT(got.size(), expected.size()) << "the door did not hold after XOFF";
  ASSERT_EQ(write(to_door[1], "\x11", 1), 1);
  bool eof = false;
  got += ReadFor(from_door[0], 10000, &eof);
  EXPECT_TRUE(eof);
  EXPECT_EQ(got, expected);
  close(to_door[1]);
  close(from_door[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CallerFaultsTest, AFloodOfTypedBytesChangesNothing) {
  int caller = Call();
  ASSERT_GE(caller, 0);
  // More than the receive ring holds, typed while the door prints.
  std::string flood(20000, 'x');
  flood[100] = '\x13';  // an XOFF in it is followed by more bytes, which release it
  std::thread typing([&] {
    size_t done = 0;
    while (done < flood.size()) {
      ssize_t n = send(caller, flood.data() + done, flood.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  });
  bool eof = false;
  std::string got = ReadFor(caller, 15000, &eof);
  typing.join();
  EXPECT_TRUE(eof);
  EXPECT_EQ(got, e2e::ExpectedCallerStream("\n\r"));
  close(caller);
  door.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST_F(CallerFaultsTest, CallerWhoHangsUpInTheMiddleEndsTheReportNotTheDoor) {
  int caller = Call();
  ASSERT_GE(caller, 0);
  Send(caller, "\x13");  // XOFF and never XON
  ReadFor(caller, 300);
  close(caller);  // the caller drops the line while the door waits
  door.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST_F(CallerFaultsTest, CallerWhoStopsReadingHoldsTheDoorWithoutLoss) {
  int caller = Call();
  ASSERT_GE(caller, 0);
  int small = 1024;
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Read nothing for a while: the door waits for the line to take bytes.
  usleep(300000);
  bool eof = false;
  std::string got = ReadFor(caller, 15000, &eof);
  EXPECT_TRUE(eof);
  EXPECT_EQ(got, e2e::ExpectedCallerStream("\n\r"));
  close(caller);
  door.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// The largest resident size the process has had, in kilobytes (0 when gone).
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// A caller on a telnet line who never reads and sends negotiation without end
// while the door waits for the caller's key (the sample door at its first
// question): the door's memory stays flat, and the call still ends when the
// caller goes.
TEST_F(CallerFaultsTest, ANegotiationStormLeavesTheDoorsMemoryFlat) {
  e2e::MakeSampleBbs(dir);  // a caller with time left, on a UART node
  e2e::LoopbackListener storm_listener(true);
  const std::string pid_file = dir + "/door.pid";
  door = std::thread([&] {
    result = RunProcess({"/bin/sh", "-c", "echo $$ > '" + pid_file + "'; exec '" + SAMPLEDOOR_BINARY + "' 1"},
                        e2e::DoorEnv(dir, {"DOOR_CONSOLE=none",
                                           "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(storm_listener.port) + ",telnet"}),
                        dir, "", 30000);
  });
  pollfd p{storm_listener.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  int caller = accept(storm_listener.fd, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
  pid_t pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    const std::string text = testing_support::ReadFile(pid_file);
    if (!text.empty() && text.back() == '\n') pid = std::stoi(text);
    else usleep(10000);
  }
  ASSERT_GT(pid, 0);
  // DO, DONT, WILL and WONT of an option the door refuses, over and over.
  std::string storm;
  for (int i = 0; i < 4096; ++i) storm += std::string("\xFF\xFD\x18\xFF\xFE\x18\xFF\xFB\x18\xFF\xFC\x18", 12);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  size_t sent = 0;
  while (std::chrono::steady_clock::now() < until) {
    ssize_t n = send(caller, storm.data(), storm.size(), MSG_NOSIGNAL);
    if (n > 0) sent += static_cast<size_t>(n);
    else usleep(1000);
  }
  const long peak = PeakKilobytes(pid);
  std::printf("peak resident size %ld kB after %zu bytes of negotiation\n", peak, sent);
  EXPECT_GT(peak, 0) << "the door ended early";
  EXPECT_LT(peak, 16 * 1024) << "kilobytes after " << sent << " bytes of negotiation";
  close(caller);
  door.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Lost carrier"), std::string::npos) << result.err;
}

}  // namespace

}  // namespace vellomar
