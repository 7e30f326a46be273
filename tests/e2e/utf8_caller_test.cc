// A caller on a plain UTF-8 terminal (",utf8", alone and over telnet): the door's
// report looks on that terminal, read through a terminal emulator, exactly as it
// looks to a caller with a PC font, box drawing and colours included, and drawn
// from the top whatever the terminal showed before; what the caller types in
// UTF-8 reaches the door as the PC's characters.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/host/cp437.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/caller_screen.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::CallerScreen;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// What a telnet client shows of the door's bytes: the data, without the
// negotiation. In UTF-8 there is no data byte FFh, so every FFh starts a
// three-byte command (the door sends only WILL, WONT, DO and DONT).
std::string WithoutTelnetCommands(const std::string& in) {
  std::string data;
  for (size_t i = 0; i < in.size(); ++i) {
    if (static_cast<unsigned char>(in[i]) == 0xFF) {
      i += 2;
      continue;
    }
    data += in[i];
  }
  return data;
}

// Reads from `fd` until the door closes the connection (at most 15 s).
std::string ReadAll(int fd) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// What the BBS left on the caller's terminal before the door: a menu further
// down, the cursor below it.
const std::string kBbsScreenBefore = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nBBS MAIN MENU\r\n\r\nCommand? D\r\n";

// Users whose handles and locations draw boxes and blocks, and the PC's blank.
const char* kBoxUsersJson = R"([
  {"Handle": "\u2554\u2550\u2550\u2550\u2557 Boxer", "Location": "\u2551 Blocks \u2588\u2593\u2592\u2591 \u2551",
   "MonthUpBytes": 5000, "MonthUpFiles": 5, "Calls": 5},
  {"Handle": "\u00dcn\u00efc\u00f6d\u00e9", "Location": "\u2514\u2500\u2534\u2500\u2518 \u00ab\u00bb",
   "MonthUpBytes": 4000, "MonthUpFiles": 4, "Calls": 4},
  {"Handle": "Nbsp\u00a0Guy", "Location": "\u00b1\u00b2\u03c0\u221e", "MonthUpBytes": 42, "MonthUpFiles": 1,
   "Calls": 1}
])";

class Utf8CallerTest : public e2e::BbsTest {
 protected:
  Utf8CallerTest() : BbsTest({2, 1, 38400}) {}
  void SetUp() override {
    BbsTest::SetUp();
    testing_support::WriteBbsFile("users", kBoxUsersJson, dir + "/USERS.DAT");
  }

  // Runs the top list with the caller on `DOOR_COM1=tcp:...<options>`; returns
  // what the caller received.
  std::string Call(const std::string& options) {
    e2e::LoopbackListener listener;
    std::vector<std::string> env = e2e::DoorEnv(
        dir, {"DOOR_CONSOLE=none", "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port) + options});
    ProcessResult result;
    std::thread door([&] { result = RunProcess({testing_support::DoorBinary(), "1"}, env, dir); });
    pollfd p{listener.fd, POLLIN, 0};
    std::string received;
    if (poll(&p, 1, 10000) == 1) {
      int conn = accept(listener.fd, nullptr, nullptr);
      received = ReadAll(conn);
      close(conn);
    }
    door.join();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return received;
  }
};

TEST_F(Utf8CallerTest, TheReportLooksAsOnAPcTerminalAndStartsAtTheTop) {
  // The caller with a PC font, on a terminal that also had the BBS's menu on it.
  CallerScreen pc_font;
  pc_font.Feed(kBbsScreenBefore);
  pc_font.Feed(Call(""));
  EXPECT_EQ(pc_font.Row(1), "." + std::string(77, '-') + ".");
  EXPECT_EQ(pc_font.Row(4).rfind("| o1. ╔═══╗ Boxer    ║ Blocks █▓▒░ ║ ", 0), 0u) << pc_font.Row(4);
  EXPECT_EQ(pc_font.Row(5).rfind("| o2. Ünïcödé        └─┴─┘ «» ", 0), 0u) << pc_font.Row(5);
  EXPECT_EQ(pc_font.Row(6).rfind("| o3. Nbsp\u00a0Guy       ±²π∞ ", 0), 0u) << pc_font.Row(6);

  for (const std::string options : {",utf8", ",utf8,telnet", ",telnet,utf8"}) {
    SCOPED_TRACE(options);
    std::string got = Call(options);
    if (options != ",utf8") got = WithoutTelnetCommands(got);
    // The stream is UTF-8 through and through: it converts back to CP437 whole,
    // and starts with the clear screen and the cursor home.
    std::string back;
    EXPECT_TRUE(pc::Utf8ToCp437(got, &back));
    EXPECT_EQ(got.substr(0, 7), "\x1b[2J\x1b[H");
    CallerScreen plain;
    plain.FeedUtf8(kBbsScreenBefore);
    plain.FeedUtf8(got);
    EXPECT_EQ(plain.Text(), pc_font.Text());
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(plain.Foreground(column, row), pc_font.Foreground(column, row)) << column << "," << row;
      }
    }
    EXPECT_EQ(plain.CursorRow(), pc_font.CursorRow());
    EXPECT_EQ(plain.CursorColumn(), pc_font.CursorColumn());
  }
}

// The sample door asks the caller's name with the line input and greets them.
class Utf8TypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    e2e::MakeSampleBbs(dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(Utf8TypingTest, TypedCharactersReachTheLineInputAsPcCharacters) {
  struct Case {
    std::string options;
    std::string enter;  // what the caller's Enter key sends
  } cases[] = {{",utf8", "\r"}, {",utf8,telnet", std::string("\r\0", 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    e2e::LoopbackListener listener;
    e2e::TcpCaller caller;
    std::vector<std::string> env{"KOLTAN=" + dir, "DOOR_CONSOLE=none",
                                 "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port) + c.options};
    ProcessResult result;
    std::thread door([&] { result = RunProcess({SAMPLEDOOR_BINARY, "1"}, env, dir); });
    ASSERT_TRUE(caller.Accept(listener, 10000));
    ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
    // é, ╔ and ▓ have PC glyphs; € and the emoji have none and are dropped.
    caller.Send("Zoé€╔😀▓" + c.enter);
    ASSERT_TRUE(caller.WaitFor("Hello, ")) << caller.Plain();
    ASSERT_TRUE(caller.WaitFor("Read the door's long text")) << caller.Plain();
    // The echo, as the door kept the keys, back in UTF-8 after the prompt.
    const std::string raw = WithoutTelnetCommands(caller.raw());
    const std::string prompt_end = "call you? \x1b[0;37;40m";
    const size_t echo_at = raw.find(prompt_end);
    ASSERT_NE(echo_at, std::string::npos) << raw;
    const std::string echo = "Zoé╔▓\n\r";
    EXPECT_EQ(raw.substr(echo_at + prompt_end.size(), echo.size()), echo);
    EXPECT_NE(caller.Plain().find("Zoé╔▓!"), std::string::npos) << caller.Plain();
    caller.Send("n");
    ASSERT_TRUE(caller.WaitFor(e2e::kPausePrompt)) << caller.Plain();
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
    caller.Send("q");
    EXPECT_TRUE(caller.WaitClosed());
    door.join();
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
}

}  // namespace

}  // namespace vellomar
