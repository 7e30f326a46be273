// The web seat under attack, through the binary and hand-made HTTP and WebSocket
// clients: names it does not answer to (DNS rebinding), HEAD on a kept-alive
// connection, the sign-in limits and the log lines they leave, a WebSocket that
// ends with its session, a door socket of another user, and a flood of half-open
// connections beyond the descriptor limit.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/terminal/seat_protocol.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/support/web_server_rig.h"

namespace vellomar {
namespace {

namespace http = boost::beast::http;
using web_rig::Host;
using web_rig::Request;

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class WebGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directory(dir + "/seats");
    chmod((dir + "/seats").c_str(), 0700);
  }
  void TearDown() override {
    server.Kill();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Start(const std::vector<std::string>& args = {}, int descriptor_limit = 0) {
    ASSERT_TRUE(web_rig::StartWebServer(VELLOMAR_WEB_BINARY, dir, dir + "/seats", args, &server, descriptor_limit))
        << server.Log();
  }
  std::string Get(const std::string& path, const std::string& host, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n";
  }
  std::string dir;
  web_rig::WebServer server;
};

TEST_F(WebGuardTest, ItAnswersOnlyToItsOwnNames) {
  Start({"--host", "bbs.example.org"});
  const int port = server.port;
  const std::string cookie = web_rig::SignIn(port);
  ASSERT_FALSE(cookie.empty()) << server.Log();
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {Host(port), 200}, {"localhost:" + std::to_string(port), 200}, {"bbs.example.org", 200},
      {"evil.example:" + std::to_string(port), 421}, {"", 421}, {"127.0.0.1.evil.example", 421},
  };
  for (const Case& c : cases) EXPECT_EQ(Request(port, Get("/login", c.host)).result_int(), c.status) << c.host;
  // A rebound name with its own Origin: no sign-in, no cookie, no WebSocket.
  const std::string evil = "evil.example:" + std::to_string(port);
  web_rig::Response r = Request(port, web_rig::SignInRequest(port, web_rig::kPassword, evil, "http://" + evil));
  EXPECT_EQ(r.result_int(), 421);
  EXPECT_TRUE(std::string(r[http::field::set_cookie]).empty());
  const std::string upgrade = "GET /ws HTTP/1.1\r\nHost: " + evil + "\r\nOrigin: http://" + evil + "\r\nCookie: " +
                              cookie +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                              "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  EXPECT_EQ(Request(port, upgrade).result_int(), 421);
  // An https:// page on the plain server is not its own page.
  EXPECT_EQ(Request(port, web_rig::SignInRequest(port, web_rig::kPassword, "", "https://" + Host(port))).result_int(),
            403);
}

TEST_F(WebGuardTest, HeadSendsNoBodyAndTheNextAnswerIsReadWhole) {
  Start();
  boost::asio::io_context io;
  auto s = web_rig::Connect(io, server.port);
  ASSERT_TRUE(s);
  boost::beast::flat_buffer b;
  const std::string host = "Host: " + Host(server.port) + "\r\n";
  web_rig::Response head = web_rig::Exchange(*s, b, "HEAD /login HTTP/1.1\r\n" + host + "\r\n", /*head=*/true);
  ASSERT_EQ(head.result_int(), 200);
  EXPECT_GT(std::stoul(std::string(head[http::field::content_length])), 100u);
  EXPECT_TRUE(head.body().empty());
  // On the same connection: the icon, whole, right after the header of HEAD.
  web_rig::Response icon = web_rig::Exchange(*s, b, "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n");
  ASSERT_EQ(icon.result_int(), 200);
  EXPECT_EQ(icon[http::field::content_type], "image/x-icon");
  ASSERT_GE(icon.body().size(), 6u);
  EXPECT_EQ(icon.body().substr(0, 4), std::string("\0\0\1\0", 4));  // an icon file's header
  EXPECT_EQ(b.size(), 0u);  // nothing more came
}

TEST_F(WebGuardTest, SignInsAreLimitedAndLoggedWithoutSecrets) {
  Start();
  const int port = server.port;
  const std::string cookie = web_rig::SignIn(port);
  ASSERT_FALSE(cookie.empty());
  EXPECT_TRUE(server.WaitLog("vellomar-web[" + std::to_string(server.pid) + "]: signed in from 127.0.0.1\n"))
      << server.Log();
  web_rig::Response out = Request(port, "POST /logout HTTP/1.1\r\nHost: " + Host(port) + "\r\nOrigin: http://" +
                                            Host(port) + "\r\nCookie: " + cookie +
                                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(out.result_int(), 303);
  EXPECT_TRUE(server.WaitLog(": signed out from 127.0.0.1\n")) << server.Log();
  // Eight guesses at once: the address has four attempts left of its five; the
  // others are answered 429 at once, without a look at the password.
  std::vector<std::future<web_rig::Response>> guesses;
  for (int i = 0; i < 8; ++i)
    guesses.push_back(std::async(std::launch::async, [port, i] {
      return Request(port, web_rig::SignInRequest(port, "guess number " + std::to_string(i)));
    }));
  int wrong = 0, too_many = 0;
  for (auto& g : guesses) {
    web_rig::Response r = g.get();
    if (r.result_int() == 303) {
      EXPECT_EQ(r[http::field::location], "/login?wrong");
      ++wrong;
    } else if (r.result_int() == 429) {
      EXPECT_GE(std::stoi(std::string(r[http::field::retry_after])), 1);
      ++too_many;
    }
  }
  EXPECT_EQ(wrong, 4);
  EXPECT_EQ(too_many, 4);
  // The right password now: still over the limit.
  EXPECT_EQ(Request(port, web_rig::SignInRequest(port, web_rig::kPassword)).result_int(), 429);
  for (int n = 1; n <= 4; ++n)
    EXPECT_TRUE(server.WaitLog(": wrong password from 127.0.0.1 (" + std::to_string(n) + " in a row)\n"))
        << server.Log();
  const std::string log = server.Log();
  EXPECT_FALSE(Contains(log, "guess number"));
  EXPECT_FALSE(Contains(log, "own word"));
  EXPECT_FALSE(Contains(log, cookie.substr(cookie.find('=') + 1)));
}

TEST_F(WebGuardTest, AWebSocketEndsWithItsSession) {
  Start({"--idle", "2"});
  const int port = server.port;
  boost::asio::io_context io;
  // Signed out: the WebSocket of that session is closed.
  std::string cookie = web_rig::SignIn(port);
  ASSERT_FALSE(cookie.empty());
  auto ws = web_rig::OpenWebSocket(io, port, cookie);
  ASSERT_TRUE(ws);
  boost::beast::flat_buffer b;
  ws->read(b);  // the list of nodes
  Request(port, "POST /logout HTTP/1.1\r\nHost: " + Host(port) + "\r\nOrigin: http://" + Host(port) +
                    "\r\nCookie: " + cookie + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  boost::system::error_code ec;
  b.clear();
  ws->read(b, ec);
  EXPECT_TRUE(ec) << "the WebSocket outlived the sign-out";
  // Left idle past --idle: closed by the server although the browser stays.
  cookie = web_rig::SignIn(port);
  ASSERT_FALSE(cookie.empty());
  ws = web_rig::OpenWebSocket(io, port, cookie);
  ASSERT_TRUE(ws);
  b.clear();
  ws->read(b);
  const int64_t opened = web_rig::NowMs();
  b.clear();
  ws->read(b, ec);
  EXPECT_TRUE(ec);
  EXPECT_GE(web_rig::NowMs() - opened, 1000);
  EXPECT_TRUE(server.WaitLog(": session of 127.0.0.1 ended")) << server.Log();
  EXPECT_EQ(web_rig::OpenWebSocket(io, port, cookie), nullptr);
}

// A socket in the directory served by a process of another user (nobody): the
// web seat asks the kernel who serves it and never takes it.
TEST_F(WebGuardTest, ADoorSocketOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's socket needs root";
  const std::string path = dir + "/seats/node7.sock";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t planted = fork();
  if (planted == 0) {
    close(fds[0]);
    int l = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    listen(l, 4);  // the kernel notes the listener's user now
    for (;;) {
      int c = accept(l, nullptr, nullptr);
      if (c < 0) _exit(0);
      pc::VideoState screen;
      pc::SeatListing listing;
      listing.node = 7;
      listing.handle = "Planted";
      const std::vector<uint8_t> frame = pc::EncodeSeatFrame(screen, listing);
      ssize_t ignored = write(c, frame.data(), frame.size());
      (void)ignored;
      char key[16];
      const ssize_t got = read(c, key, sizeof key);
      if (got > 0) ignored = write(fds[1], key, static_cast<size_t>(got));
      close(c);
    }
  }
  close(fds[1]);
  for (int i = 0; i < 500 && access(path.c_str(), F_OK) != 0; ++i) usleep(10000);
  Start();
  const std::string cookie = web_rig::SignIn(server.port);
  boost::asio::io_context io;
  auto ws = web_rig::OpenWebSocket(io, server.port, cookie);
  ASSERT_TRUE(ws);
  EXPECT_TRUE(server.WaitLog("door socket " + path + " refused: it is served by user 65534")) << server.Log();
  boost::beast::flat_buffer b;
  ws->read(b);
  EXPECT_FALSE(Contains(boost::beast::buffers_to_string(b.data()), "Planted"));
  // Asked again and again: never shown, never a key (the socket is not asked
  // again while it stays).
  ws->text(true);
  ws->write(boost::asio::buffer(std::string(R"({"t":"view","id":1})")));
  ws->write(boost::asio::buffer(std::string(R"({"t":"sit"})")));
  ws->write(boost::asio::buffer(std::string(R"({"t":"key","key":"x","alt":true})")));
  b.clear();
  ws->read(b);
  EXPECT_FALSE(Contains(boost::beast::buffers_to_string(b.data()), "Planted"));
  kill(planted, SIGKILL);
  waitpid(planted, nullptr, 0);
  char got[16];
  EXPECT_EQ(read(fds[0], got, sizeof got), 0) << "a key reached the planted socket";
  close(fds[0]);
}

// Far more half-open connections than descriptors: the server neither spins nor
// stops answering; a new sign-in is served.
TEST_F(WebGuardTest, AFloodOfHalfOpenConnectionsLeavesRoomForASignIn) {
  Start({"--max-connections", "500"}, /*descriptor_limit=*/64);
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> flood;
  for (int i = 0; i < 300; ++i) {
    auto s = web_rig::Connect(io, server.port);
    if (!s) break;
    const std::string part = "GET / HTTP/1.1\r\nHost: " + Host(server.port) + "\r\n";  // never finished
    boost::system::error_code ec;
    boost::asio::write(*s, boost::asio::buffer(part), ec);
    flood.push_back(std::move(s));
  }
  EXPECT_GT(flood.size(), 200u);
  web_rig::Response r = Request(server.port, web_rig::SignInRequest(server.port, web_rig::kPassword));
  EXPECT_EQ(r.result_int(), 303) << r << server.Log();
  EXPECT_TRUE(server.WaitLog("out of file descriptors")) << server.Log();
  // Within the server's own connection count, too.
  server.Kill();
  Start({}, /*descriptor_limit=*/64);
  flood.clear();
  for (int i = 0; i < 100; ++i)
    if (auto s = web_rig::Connect(io, server.port)) flood.push_back(std::move(s));
  EXPECT_FALSE(web_rig::SignIn(server.port).empty()) << server.Log();
}

}  // namespace

}  // namespace vellomar
