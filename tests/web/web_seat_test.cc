// The web seat end to end, through the binaries: two sample doors run headless
// with DOOR_CONSOLE=socket:, their callers on TCP lines; vellomar-web serves their
// socket directory; headless Chromium is the sysop's browser. It signs in (a
// wrong password first), sees both nodes on the overview as live miniatures,
// opens node 1 (watching), takes the seat, reads its screen, types a name into the door's line input with
// the keyboard, presses F10 and Alt-X on the page's buttons and the door ends
// with exit code 100; signing out ends the session. A second tab only watches; a WebSocket without
// the cookie or from another site's page is turned away.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>

#include "tests/e2e/sample_door_rig.h"
#include "platform/terminal/seat_protocol.h"
#include "tests/support/door_process.h"
#include "tests/support/devtools_browser.h"
#include "tests/web/picture.h"

namespace vellomar {

namespace {

using nlohmann::json;
using web_test::DevtoolsBrowser;
using web_test::Base64Decode;
using web_test::DecodePng;
using web_test::Picture;

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The status code of a WebSocket upgrade to `port` with these headers (0: no answer).
int UpgradeStatus(int port, const std::string& origin, const std::string& cookie) {
  namespace http = boost::beast::http;
  try {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    http::request<http::empty_body> req{http::verb::get, "/ws", 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::connection, "Upgrade");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    req.set(http::field::sec_websocket_version, "13");
    if (!origin.empty()) req.set(http::field::origin, origin);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(s, req);
    boost::beast::flat_buffer b;
    http::response_parser<http::empty_body> res;
    res.skip(true);
    http::read_header(s, b, res);
    return static_cast<int>(res.get().result_int());
  } catch (const std::exception&) {
    return 0;
  }
}

class WebSeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    e2e::MakeSampleBbs(dir);
    // Node 2 on the same BBS: its own drop file, another caller.
    std::filesystem::copy_file(dir + "/CONFIG.1", dir + "/CONFIG.2");
    testing_support::WriteBbsFile(
        "drop",
        R"({"Handle": "Second", "Location": "Far Away", "Password": "X", "PageLength": 24, "TimeLeft": 1800,
            "Security": 50, "ConfAccess": "A1", "Language": 1, "DoorStartTime": ")" +
            e2e::NowText() + R"(", "Graphics": "ANS", "DropNode": 2, "StatusLineOn": true})",
        dir + "/KOLDOOR.2");
  }
  void TearDown() override {
    browser.Quit();
    for (pid_t* p : {&door[0], &door[1], &server}) {
      if (*p > 0) {
        kill(*p, SIGKILL);
        waitpid(*p, nullptr, 0);
        *p = -1;
      }
    }
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    if (!profile.empty()) std::filesystem::remove_all(profile, ec), std::filesystem::remove(profile + ".log", ec);
  }

  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& err) {
    return testing_support::SpawnInDirectory(argv, env, dir, err);
  }

  void StartDoor(int n) {
    door[n - 1] = Spawn({SAMPLEDOOR_BINARY, std::to_string(n)},
                        {"KOLTAN=" + dir, "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener[n - 1].port),
                         "DOOR_CONSOLE=socket:" + dir + "/node%n.sock", "PATH=/usr/bin:/bin"},
                        dir + "/door" + std::to_string(n) + ".err");
    ASSERT_GT(door[n - 1], 0);
    ASSERT_TRUE(caller[n - 1].Accept(listener[n - 1], 10000));
    ASSERT_TRUE(caller[n - 1].WaitFor("What shall the door call you?")) << caller[n - 1].Plain();
  }

  void StartServer() {
    testing_support::ProcessResult made = testing_support::RunProcess(
        {VELLOMAR_WEB_BINARY, "passwd", dir + "/web.pw"}, {}, dir, "the sysop's own word\n", 20000);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    server = Spawn({VELLOMAR_WEB_BINARY, "--listen", "127.0.0.1:0", "--password-file", dir + "/web.pw",
                    dir + "/node%n.sock"},
                   {}, dir + "/web.err");
    ASSERT_GT(server, 0);
    for (int i = 0; i < 500 && port == 0; ++i) {
      const std::string err = testing_support::ReadFile(dir + "/web.err");
      const size_t at = err.find("http://127.0.0.1:");
      if (at != std::string::npos && err.find("/\n", at) != std::string::npos) port = std::stoi(err.substr(at + 17));
      if (port == 0) usleep(10000);
    }
    ASSERT_NE(port, 0) << testing_support::ReadFile(dir + "/web.err");
    base = "http://127.0.0.1:" + std::to_string(port);
  }

  void StartBrowser() {
    if (access(web_test::kChromium, X_OK) != 0) GTEST_SKIP() << "no Chromium at " << web_test::kChromium
                                                             << " (./setup.sh installs it for the tests)";
    profile = e2e::MakeTempDir();
    std::string error;
    ASSERT_TRUE(browser.Start(profile, &error)) << error;
  }

  // The door's exit code (-1 killed, -2 still running after 15 s).
  int WaitDoor(int n) {
    for (int waited = 0; waited < 15000; waited += 10) {
      int status = 0;
      if (waitpid(door[n - 1], &status, WNOHANG) == door[n - 1]) {
        door[n - 1] = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -2;
  }

  std::string Text(const std::string& tab, const std::string& script) {
    json v = browser.Eval(tab, script);
    return v.is_string() ? v.get<std::string>() : "";
  }

  void SignIn(const std::string& tab, const std::string& password) {
    ASSERT_TRUE(browser.WaitTrue(tab, "location.pathname === '/login' && !!document.getElementById('password')"))
        << Text(tab, "location.href");
    browser.Eval(tab, "document.getElementById('password').value = " + json(password).dump() +
                          "; document.getElementById('login').submit(); true");
  }

  std::string dir, profile, base;
  pid_t door[2] = {-1, -1}, server = -1;
  int port = 0;
  e2e::LoopbackListener listener[2];
  e2e::TcpCaller caller[2];
  DevtoolsBrowser browser;
};

TEST_F(WebSeatTest, SignInWatchTheNodesTakeASeatAndEndTheDoor) {
  StartBrowser();
  if (IsSkipped()) return;
  StartDoor(1);
  StartDoor(2);
  StartServer();
  const std::string tab = browser.NewTab(base + "/");
  ASSERT_FALSE(tab.empty());

  // A wrong password: back at the form, no session.
  SignIn(tab, "not the word");
  ASSERT_TRUE(browser.WaitTrue(tab, "location.search === '?wrong' && !document.getElementById('wrong').hidden"))
      << Text(tab, "location.href + ' ' + document.body.innerText");
  json cookies = browser.Call("Network.getCookies", {{"urls", {base + "/"}}}, tab);
  EXPECT_TRUE(cookies["cookies"].empty()) << cookies.dump();

  // The right one: the overview with both nodes, their callers and time left.
  SignIn(tab, "the sysop's own word");
  ASSERT_TRUE(browser.WaitTrue(tab, "location.pathname === '/' && document.querySelectorAll('.node-card').length === 2"))
      << Text(tab, "document.body.innerText");
  cookies = browser.Call("Network.getCookies", {{"urls", {base + "/"}}}, tab);
  ASSERT_EQ(cookies["cookies"].size(), 1u) << cookies.dump();
  const json& c = cookies["cookies"][0];
  EXPECT_EQ(c["name"], "vellomar_session");
  EXPECT_TRUE(c["httpOnly"].get<bool>());
  EXPECT_EQ(c["sameSite"], "Strict");
  const std::string cookie = "vellomar_session=" + c["value"].get<std::string>();
  EXPECT_EQ(Text(tab, "document.cookie"), "");  // scripts cannot read it

  // The cards, each with its caption.
  browser.Eval(tab, "document.getElementById('as-cards').click(); true");
  const char* captions =
      "[...document.querySelectorAll('.node-card')].map(e => e.dataset.node + ':' + e.innerText.replace(/\\s+/g, ' ')).join('|')";
  EXPECT_TRUE(browser.WaitTrue(tab, std::string(captions) + ".includes('1:Node 1 Caller 60 min left')")) << Text(tab, captions);
  EXPECT_TRUE(browser.WaitTrue(tab, std::string(captions) + ".includes('2:Node 2 Second 30 min left')")) << Text(tab, captions);

  // The miniatures on a screenshot: each card shows a screen with the status
  // line's blue background and light text on it (not pixel for pixel).
  ASSERT_TRUE(browser.WaitTrue(tab, "[...document.querySelectorAll('.node-card canvas')].every(c => "
                                    "c.getContext('2d').getImageData(0, 0, 640, 32).data.some(v => v === 170))"));
  json rects = browser.Eval(tab, "[...document.querySelectorAll('.node-card canvas')].map(c => { "
                                 "const r = c.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })");
  json shot = browser.Call("Page.captureScreenshot", {{"format", "png"}}, tab);
  ASSERT_FALSE(shot.is_null());
  Picture pic;
  ASSERT_TRUE(DecodePng(Base64Decode(shot["data"].get<std::string>()), &pic));
  ASSERT_EQ(rects.size(), 2u);
  for (const json& r : rects) {
    const int x0 = static_cast<int>(r[0].get<double>()), y0 = static_cast<int>(r[1].get<double>());
    const int w = static_cast<int>(r[2].get<double>()), h = static_cast<int>(r[3].get<double>());
    ASSERT_GE(w, 300);
    ASSERT_LE(x0 + w, pic.width);
    ASSERT_LE(y0 + h, pic.height);
    int blue = 0, light = 0, lit = 0;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const uint8_t* p = pic.at(x, y);
        if (p[0] < 40 && p[1] < 40 && p[2] > 130) ++blue;
        if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++light;
        if (p[0] + p[1] + p[2] > 60) ++lit;
      }
    }
    const int all = w * h;
    EXPECT_GT(blue, all / 100) << "the status line's blue in the miniature at " << r.dump();
    EXPECT_GT(light, all / 500) << "text in the miniature at " << r.dump();
    EXPECT_LT(lit, all * 9 / 10) << "a screen, not a blank card, at " << r.dump();
  }

  // Node 1 full size: its screen's text and the seat.
  browser.Eval(tab, "document.querySelector('.node-card[data-node=\"1\"]').click(); true");
  ASSERT_TRUE(browser.WaitTrue(tab, "document.getElementById('screen-text').textContent.includes('What shall the door call you?')"))
      << Text(tab, "document.getElementById('screen-text').textContent");
  const std::string screen = Text(tab, "document.getElementById('screen-text').textContent");
  EXPECT_TRUE(Contains(screen, " User:Caller")) << screen;
  EXPECT_TRUE(Contains(screen, "WELCOME SCREEN for CALLER") || Contains(screen, "WELCOME SCREEN for Caller")) << screen;
  // Opening it watches; the seat is taken with its button.
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('seat').textContent.startsWith('Watching only: the seat is free')"))
      << Text(tab, "document.getElementById('seat').textContent");
  browser.Eval(tab, "document.getElementById('sit').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('seat').textContent.startsWith('You have the seat')"))
      << Text(tab, "document.getElementById('seat').textContent");

  // A second tab: node 1 is taken; it watches only, and the server refuses its
  // keys even when sent past the page's own buttons.
  const std::string tab2 = browser.NewTab(base + "/");
  ASSERT_TRUE(browser.WaitTrue(tab2, "document.querySelector('.node-card[data-node=\"1\"]')?.dataset.seat === 'browser'"))
      << Text(tab2, "document.body.innerText");
  browser.Eval(tab2, "document.querySelector('.node-card[data-node=\"1\"]').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab2, "document.getElementById('seat').textContent.startsWith('Watching only')"));
  EXPECT_TRUE(browser.WaitTrue(tab2, "document.getElementById('screen-text').textContent.includes('What shall the door call you?')"));
  const std::string refused = Text(
      tab2,
      "new Promise(done => { const got = []; const id = +document.querySelector('.node-card[data-node=\"1\"]').dataset.id;"
      " const ws = new WebSocket('ws://' + location.host + '/ws');"
      " ws.onopen = () => { ws.send(JSON.stringify({t: 'view', id})); ws.send(JSON.stringify({t: 'sit'}));"
      "   ws.send(JSON.stringify({t: 'key', key: 'q'})); };"
      " ws.onmessage = e => { if (typeof e.data !== 'string') return; const m = JSON.parse(e.data);"
      "   if (m.t !== 'nodes') got.push(m.text); if (got.length === 2) { ws.close(); done(got.join('|')); } };"
      " setTimeout(() => done('timeout:' + got.join('|')), 5000); })");
  EXPECT_TRUE(Contains(refused, "Another browser has the seat at node 1; you watch only.")) << refused;
  EXPECT_TRUE(Contains(refused, "You watch only: take the seat to type.")) << refused;

  // Without the cookie, or from another site's page: no WebSocket.
  const std::string own = base;
  EXPECT_EQ(UpgradeStatus(port, own, cookie), 101);
  EXPECT_EQ(UpgradeStatus(port, own, ""), 401);
  EXPECT_EQ(UpgradeStatus(port, own, "vellomar_session=" + std::string(64, 'a')), 401);
  EXPECT_EQ(UpgradeStatus(port, "http://evil.example", cookie), 403);
  EXPECT_EQ(UpgradeStatus(port, "", cookie), 403);

  // Keys typed on the page are the sysop's local keys: the name goes into the
  // door's line input as the caller's would.
  for (const char* k : {"S", "y", "s", "o", "p"}) {
    const std::string key(k);
    const std::string code = "Key" + std::string(1, static_cast<char>(std::toupper(key[0])));
    browser.Call("Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", key}, {"code", code}, {"text", key}}, tab);
    browser.Call("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", key}, {"code", code}}, tab);
  }
  browser.Call("Input.dispatchKeyEvent",
               {{"type", "keyDown"}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}}, tab);
  EXPECT_TRUE(caller[0].WaitFor("Read the door's long text")) << caller[0].Plain();
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('screen-text').textContent.includes('Sysop')"));
  // The watching tab's "q" never reached the door's line input.
  EXPECT_FALSE(Contains(Text(tab, "document.getElementById('screen-text').textContent"), "qSysop"));

  // F10 hides the status line and shows it again; Alt-X ends the door.
  const char* status_shown = "document.getElementById('screen-text').textContent.includes(' User:Caller')";
  browser.Eval(tab, "document.querySelector('button[data-key=\"F10\"]').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, std::string("!") + status_shown))
      << Text(tab, "document.getElementById('screen-text').textContent");
  browser.Eval(tab, "document.querySelector('button[data-key=\"F10\"]').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, status_shown)) << Text(tab, "document.getElementById('screen-text').textContent");
  browser.Eval(tab, "document.querySelector('button[data-key=\"x\"][data-alt=\"1\"]').click(); true");
  EXPECT_EQ(WaitDoor(1), 100) << testing_support::ReadFile(dir + "/door1.err");
  // The seat's comings and goings are in the server's log, one line each.
  EXPECT_TRUE(Contains(testing_support::ReadFile(dir + "/web.err"), "]: seat at node 1 taken by 127.0.0.1\n"))
      << testing_support::ReadFile(dir + "/web.err");
  EXPECT_TRUE(caller[0].WaitClosed());
  // The node vanishes from the overview; node 2 went on untouched.
  EXPECT_TRUE(browser.WaitTrue(tab2, "document.querySelectorAll('.node-card').length === 1 && "
                                     "document.querySelector('.node-card').dataset.node === '2'"))
      << Text(tab2, "document.body.innerText");
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('notice').textContent.includes('has ended')"));

  // Signing out ends the session for every tab of it.
  browser.Eval(tab2, "document.getElementById('sign-out').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab2, "location.pathname === '/login'")) << Text(tab2, "location.href");
  EXPECT_EQ(UpgradeStatus(port, own, cookie), 401);
  EXPECT_TRUE(browser.WaitTrue(tab, "location.pathname === '/login'")) << Text(tab, "location.href");
  const std::string log = testing_support::ReadFile(dir + "/web.err");
  EXPECT_TRUE(Contains(log, "]: seat at node 1 given up by 127.0.0.1 (the door ended)\n")) << log;
  EXPECT_TRUE(Contains(log, "]: wrong password from 127.0.0.1 (1 in a row)\n")) << log;
  EXPECT_TRUE(Contains(log, "]: signed out from 127.0.0.1\n")) << log;
  EXPECT_FALSE(Contains(log, "own word")) << log;
}

// The session cookie of a sign-in made as a browser's form would (0: refused).
std::string SignInCookie(int port, const std::string& password) {
  namespace http = boost::beast::http;
  try {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    const std::string host = "127.0.0.1:" + std::to_string(port);
    http::request<http::string_body> req{http::verb::post, "/login", 11};
    req.set(http::field::host, host);
    req.set(http::field::origin, "http://" + host);
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
    req.body() = "password=" + password;
    req.prepare_payload();
    http::write(s, req);
    boost::beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(s, b, res);
    const std::string set = std::string(res[http::field::set_cookie]);
    return set.substr(0, set.find(';'));
  } catch (const std::exception&) {
    return "";
  }
}

// What the door answers a seat protocol peer at `path` first: 'F' (the seat is
// its), 'B' (another sysop holds it), 0 (no answer).
char SeatAnswer(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  char kind = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    uint8_t header[pc::kSeatHeaderSize];
    size_t got = 0;
    for (int waited = 0; got < sizeof header && waited < 5000; waited += 10) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(fd, header + got, sizeof header - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    pc::SeatHeader h;
    if (got == sizeof header && pc::DecodeSeatHeader(header, &h)) kind = h.kind;
  }
  close(fd);
  return kind;
}

// A browser that opens node 1 and then never reads again: the door goes on at
// its own pace (the caller's long texts come through whole and in time) and the
// web server goes on serving others. The web seat holds the door's console only
// while a browser is there.
TEST_F(WebSeatTest, ABrowserThatStopsReadingNeverSlowsTheDoor) {
  StartDoor(1);
  StartServer();
  // No browser yet: the door's seat stays free for vellomar-console (two looks
  // at the directory go by first).
  usleep(600000);
  EXPECT_EQ(SeatAnswer(dir + "/node1.sock"), pc::kSeatFrame);
  const std::string cookie = SignInCookie(port, "the+sysop%27s+own+word");
  ASSERT_FALSE(cookie.empty());
  boost::asio::io_context io;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  int small = 4096;  // the browser's side takes little before it stops
  setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ws.set_option(boost::beast::websocket::stream_base::decorator([&](boost::beast::websocket::request_type& r) {
    r.set(boost::beast::http::field::origin, base);
    r.set(boost::beast::http::field::cookie, cookie);
  }));
  ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
  // The list of nodes comes first; open node 1 and read nothing more.
  uint32_t id = 0;
  for (int i = 0; i < 20 && id == 0; ++i) {
    boost::beast::flat_buffer b;
    ws.read(b);
    if (!ws.got_text()) continue;
    json m = json::parse(boost::beast::buffers_to_string(b.data()));
    if (m["t"] == "nodes" && !m["nodes"].empty()) id = m["nodes"][0]["id"];
  }
  ASSERT_NE(id, 0u);
  // While a browser looks, the web seat holds the door's console seat.
  EXPECT_EQ(SeatAnswer(dir + "/node1.sock"), pc::kSeatBusy);
  ws.text(true);
  ws.write(boost::asio::buffer(json{{"t", "view"}, {"id", id}}.dump()));

  e2e::TcpCaller& c = caller[0];
  c.Send("Tester\r");
  ASSERT_TRUE(c.WaitFor("Read the door's long text")) << c.Plain();
  c.Send("n");
  ASSERT_TRUE(c.WaitFor(e2e::kPausePrompt)) << c.Plain();
  c.Send(" ");
  ASSERT_TRUE(c.WaitFor("Your choice:")) << c.Plain();
  for (int round = 0; round < 5; ++round) {
    const int64_t t0 = web_test::NowMs();
    c.Send("S");
    ASSERT_TRUE(c.WaitFor(e2e::kMorePrompt, 5000)) << c.Plain();
    c.Send("ns\r");
    ASSERT_TRUE(c.WaitFor("Line 60 of 60", 5000)) << c.Plain();
    ASSERT_TRUE(c.WaitFor("Your choice:", 5000)) << c.Plain();
    EXPECT_LT(web_test::NowMs() - t0, 3000) << "round " << round;
  }
  // Others are still served.
  EXPECT_EQ(UpgradeStatus(port, base, cookie), 101);
  c.Send("q");
  EXPECT_EQ(WaitDoor(1), 0) << testing_support::ReadFile(dir + "/door1.err");
}

}  // namespace

}  // namespace vellomar
