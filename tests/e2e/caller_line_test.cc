// The whole report reaches a real caller byte for byte, over each kind of line a
// sysop has: a TCP socket (plain and telnet), a pseudo-terminal, and standard
// input and output; through the UART driver (line end LF CR) and the FOSSIL
// driver (line end CR LF).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::DoorBinary;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Reads from `fd` until end of file or error, at most `timeout_ms` in all.
std::string ReadAll(int fd, int timeout_ms) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Removes telnet commands (IAC sequences) and undoubles FFh, keeping the data.
std::string TelnetCommands(const std::string& in, std::string* data) {
  std::string commands;
  data->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c != 0xFF) {
      *data += in[i];
      continue;
    }
    if (i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) == 0xFF) {
      *data += in[i];
      ++i;
      continue;
    }
    if (i + 2 < in.size()) {
      commands += in.substr(i, 3);
      i += 2;
    }
  }
  return commands;
}

class CallerLineTest : public e2e::BbsTest {
 protected:

  // Runs the door with `com1` as its line while this test is the caller on a TCP
  // socket; returns what the caller received and the door's result.
  std::string CallOverTcp(const std::string& form, const std::vector<std::string>& env_more, ProcessResult* result,
                          bool telnet = false) {
    e2e::LoopbackListener listener;
    std::vector<std::string> env =
        e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=" + form + ":127.0.0.1:" + std::to_string(listener.port) +
                                                    (telnet ? ",telnet" : "")});
    env.insert(env.end(), env_more.begin(), env_more.end());
    std::thread door([&] { *result = RunProcess({DoorBinary(), "1"}, env, dir); });
    pollfd p{listener.fd, POLLIN, 0};
    std::string received;
    if (poll(&p, 1, 10000) == 1) {
      int conn = accept(listener.fd, nullptr, nullptr);
      received = ReadAll(conn, 15000);
      close(conn);
    }
    door.join();
    return received;
  }
};

TEST_F(CallerLineTest, UartNodeOverTcpGetsTheReportWithLfCr) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  ProcessResult r;
  std::string got = CallOverTcp("tcp", {"DOOR_FOSSIL=off"}, &r);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(got, e2e::ExpectedCallerStream("\n\r"));
}

TEST_F(CallerLineTest, FossilNodeOverTcpGetsTheReportWithCrLf) {
  e2e::MakeBbs(dir, {1, 1, 19200});
  ProcessResult r;
  std::string got = CallOverTcp("tcp", {"DOOR_FOSSIL=on"}, &r);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(got, e2e::ExpectedCallerStream("\r\n"));
}

TEST_F(CallerLineTest, TelnetCallerGetsNegotiationAndDoubledFF) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  ProcessResult r;
  std::string got = CallOverTcp("tcp", {}, &r, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string data;
  std::string commands = TelnetCommands(got, &data);
  // WILL/DO BINARY, WILL ECHO, WILL/DO SGA were offered.
  for (std::string cmd : {"\xFF\xFB\x00", "\xFF\xFD\x00", "\xFF\xFB\x01", "\xFF\xFB\x03", "\xFF\xFD\x03"}) {
    cmd.resize(3);
    EXPECT_NE(commands.find(cmd), std::string::npos);
  }
  EXPECT_EQ(data, e2e::ExpectedCallerStream("\n\r"));
  // On the wire the FFh of the handle was doubled.
  EXPECT_NE(got.find("Nbsp\xFF\xFFGuy"), std::string::npos);
}

TEST_F(CallerLineTest, DoorThatListensTakesTheFirstCaller) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  // Find a free port, then let the door listen on it.
  int port;
  {
    e2e::LoopbackListener free_port;
    port = free_port.port;
  }
  std::vector<std::string> env =
      e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=listen:127.0.0.1:" + std::to_string(port)});
  ProcessResult r;
  std::thread door([&] { r = RunProcess({DoorBinary(), "1"}, env, dir); });
  int conn = -1;
  for (int tries = 0; tries < 500 && conn < 0; ++tries) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      conn = s;
    } else {
      close(s);
      usleep(10000);
    }
  }
  ASSERT_GE(conn, 0);
  std::string got = ReadAll(conn, 15000);
  close(conn);
  door.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(got, e2e::ExpectedCallerStream("\n\r"));
}

TEST_F(CallerLineTest, PseudoTerminalLine) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  std::vector<std::string> env = e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=" + slave});
  ProcessResult r;
  std::thread door([&] { r = RunProcess({DoorBinary(), "1"}, env, dir); });
  std::string got = ReadAll(master, 15000);
  door.join();
  close(master);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(got, e2e::ExpectedCallerStream("\n\r"));
}

TEST_F(CallerLineTest, StandardInputAndOutput) {
  e2e::MakeBbs(dir, {1, 1, 19200});
  // The BBS keeps the caller's connection open on standard input.
  ProcessResult r = RunProcess({DoorBinary(), "1"}, e2e::DoorEnv(dir, {"DOOR_COM1=stdio"}), dir, "", 20000, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, e2e::ExpectedCallerStream("\r\n"));
  // A UART node on the same kind of line ends its lines with LF CR.
  e2e::MakeBbs(dir, {2, 1, 38400});
  r = RunProcess({DoorBinary(), "1"}, e2e::DoorEnv(dir, {"DOOR_COM1=stdio"}), dir, "", 20000, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, e2e::ExpectedCallerStream("\n\r"));
}

TEST_F(CallerLineTest, AFatalFileErrorSendsTheCallerNothing) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  testing_support::WriteFile(dir + "/BBS2.DAT", std::string(100, '\0'));
  ProcessResult r;
  std::string got = CallOverTcp("tcp", {}, &r);
  EXPECT_EQ(r.exit_code, 100) << r.err;
  EXPECT_EQ(got, "");
  EXPECT_NE(r.err.find("Runtime error 100"), std::string::npos) << r.err;
}

TEST_F(CallerLineTest, FossilNodeWithoutDriverEndsWithExitCode1) {
  e2e::MakeBbs(dir, {1, 1, 19200});
  ProcessResult r = RunProcess({DoorBinary(), "1"}, e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_FOSSIL=off"}), dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("■ BBS closed with errors."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("■ Fossil driver is not loaded."), std::string::npos) << r.err;
  // The banner names the door framework as the closing and start-up banners do.
  EXPECT_NE(r.err.find(": Vellomar Door Framework v1.0" + std::string(48, ' ') + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("KOLTAN BBS"), std::string::npos) << r.err;
}

TEST_F(CallerLineTest, BadSettingsEndBeforeAnythingIsSent) {
  e2e::MakeBbs(dir, {2, 1, 38400});
  struct Case {
    std::vector<std::string> env;
    std::string says;
  } cases[] = {
      {{"DOOR_COM1=bogus:thing"}, "COM1"},
      {{"DOOR_COM2=tcp:127.0.0.1"}, "COM2"},
      {{"DOOR_COM1=/nonexistent/device"}, "COM1"},
      {{"DOOR_FOSSIL=maybe"}, "DOOR_FOSSIL"},
      {{"DOOR_CONSOLE=window"}, "DOOR_CONSOLE"},
      {{"DOOR_CLOCK_RATE=0"}, "DOOR_CLOCK_RATE"},
      {{"DOOR_CLOCK_RATE=fast"}, "DOOR_CLOCK_RATE"},
      {{"DOOR_CLOCK_RATE=10001"}, "DOOR_CLOCK_RATE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("KOLTAN=" + dir);
    if (c.env[0].rfind("DOOR_CONSOLE", 0) != 0) env.push_back("DOOR_CONSOLE=none");
    ProcessResult r = RunProcess({DoorBinary(), "1"}, env, dir);
    EXPECT_EQ(r.exit_code, 1) << c.env[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.env[0] << ": " << r.err;
  }
}

}  // namespace

}  // namespace vellomar
