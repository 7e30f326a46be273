// The web seat as a node monitor, in headless Chromium against the real
// vellomar-web:
//   - twenty nodes served by the door's own socket console (in this process, one
//     console per node): the table lists them by node number, 1 to 20, the filter
//     keeps the nodes with a caller, both choices outlive a reload; a miniature
//     is drawn with the 8x8 glyphs one canvas pixel each and shown at whole
//     pixels (the screenshot holds the canvas's pixels, each 1x1 or 2x2); a node
//     in 50-line mode opens on a canvas 25 rows of 16 pixels high, drawn in 8x8;
//   - two sample doors on one node number, callers on TCP lines: the table tells
//     them apart by process, shows their line, speed, activity and idle time;
//     opening one watches (its keys refused), the seat is taken with its button,
//     a macro key (Shift-F1, Ctrl-F1) on the page's buttons reaches the caller, F1
//     shows the door in chat, and the seat is given back for another browser.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/terminal/console_socket.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/door_process.h"
#include "tests/support/devtools_browser.h"
#include "tests/support/seat_screen.h"
#include "tests/web/picture.h"
#include "tests/support/web_server_rig.h"

namespace vellomar {

namespace {

using nlohmann::json;
using web_test::DevtoolsBrowser;

using testing_support::Put;
using testing_support::StatusRow;

class WebMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(web_test::kChromium, X_OK) != 0)
      GTEST_SKIP() << "no Chromium at " << web_test::kChromium << " (./setup.sh installs it for the tests)";
    dir = e2e::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    seats = dir + "/seats";
    ASSERT_EQ(mkdir(seats.c_str(), 0700), 0);
    profile = e2e::MakeTempDir();
    std::string error;
    ASSERT_TRUE(browser.Start(profile, &error)) << error;
  }
  void TearDown() override {
    browser.Quit();
    server.Kill();
    StopConsoles();
    for (pid_t& p : doors)
      if (p > 0) kill(p, SIGKILL), waitpid(p, nullptr, 0), p = -1;
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    if (!profile.empty()) std::filesystem::remove_all(profile, ec), std::filesystem::remove(profile + ".log", ec);
  }

  // The consoles' door: each console takes its viewer and sends what is due
  // whenever its socket has something.
  void ServeConsoles() {
    door_thread = std::thread([this] {
      pc::KeyboardState keyboard;
      for (size_t i = 0; i < consoles.size(); ++i) consoles[i]->Present(screens[i]);
      while (!stop.load()) {
        std::vector<pollfd> fds;
        for (auto& c : consoles) fds.push_back({c->InputFd(), POLLIN, 0});
        poll(fds.data(), fds.size(), 20);
        for (auto& c : consoles) {
          keyboard.buffer.clear();
          c->PollKeys(&keyboard);
        }
      }
      for (auto& c : consoles) c->Restore();
    });
  }
  void StopConsoles() {
    stop = true;
    if (door_thread.joinable()) door_thread.join();
    consoles.clear();
  }

  void StartServer(const std::string& where) {
    ASSERT_TRUE(web_rig::StartWebServer(VELLOMAR_WEB_BINARY, dir, where, {}, &server)) << server.Log();
    base = "http://127.0.0.1:" + std::to_string(server.port);
  }

  std::string Text(const std::string& tab, const std::string& script) {
    json v = browser.Eval(tab, script);
    return v.is_string() ? v.get<std::string>() : v.dump();
  }

  // A tab signed in at the overview.
  std::string SignedInTab() {
    const std::string tab = browser.NewTab(base + "/");
    EXPECT_FALSE(tab.empty());
    // A browser already signed in goes straight to the overview.
    EXPECT_TRUE(browser.WaitTrue(tab, "!!document.getElementById('password') || !!document.getElementById('node-rows')"));
    if (browser.Eval(tab, "!!document.getElementById('password')") == json(true))
      browser.Eval(tab, "document.getElementById('password').value = " + json(web_rig::kPassword).dump() +
                            "; document.getElementById('login').submit(); true");
    EXPECT_TRUE(browser.WaitTrue(tab, "location.pathname === '/' && !!document.getElementById('node-rows')"));
    return tab;
  }

  std::string dir, seats, profile, base;
  web_rig::WebServer server;
  DevtoolsBrowser browser;
  std::vector<std::unique_ptr<pc::Console>> consoles;
  std::vector<pc::VideoState> screens;
  std::thread door_thread;
  std::atomic<bool> stop{false};
  pid_t doors[2] = {-1, -1};
};

constexpr const char* kRowNodes = "[...document.querySelectorAll('#node-rows tr')].map(r => r.dataset.node).join(',')";

std::string Numbers(int from, int to, int step) {
  std::string s;
  for (int n = from; n <= to; n += step) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

TEST_F(WebMonitorTest, TwentyNodesSortedFilteredAndDrawnAtWholePixels) {
  // Made in an order that is neither numeric nor the file names' (node10 before node2).
  const int order[20] = {13, 2, 20, 7, 1, 11, 19, 4, 16, 9, 3, 18, 6, 12, 15, 5, 10, 17, 8, 14};
  for (int n : order) {
    pc::VideoState s;
    if (n == 7) s.rows = 50;
    if (n % 2 == 0) StatusRow(&s, "Caller " + std::to_string(n), 60 + n);  // even nodes have a caller
    Put(&s, 0, 2, "The door of node " + std::to_string(n), 0x0E);
    if (n == 7) Put(&s, 0, 49, "ROW FIFTY of node 7", 0x0E);
    std::string error;
    auto c = pc::NewSocketConsoleForNode(seats + "/node" + std::to_string(n) + ".sock", n, &error);
    ASSERT_TRUE(c) << error;
    consoles.push_back(std::move(c));
    screens.push_back(s);
  }
  ServeConsoles();
  StartServer(seats + "/node%n.sock");
  const std::string tab = SignedInTab();

  // The table (the first view), by node number.
  ASSERT_TRUE(browser.WaitTrue(tab, std::string(kRowNodes) + " === '" + Numbers(1, 20, 1) + "'"))
      << Text(tab, kRowNodes);
  EXPECT_FALSE(browser.Eval(tab, "document.getElementById('node-table').hidden").get<bool>());
  EXPECT_EQ(Text(tab, "getComputedStyle(document.getElementById('nodes')).display"), "none") << "no cards under the table";
  EXPECT_TRUE(browser.WaitTrue(tab, "document.querySelector('#node-rows tr[data-node=\"12\"]').innerText"
                                    ".includes('Caller 12')"))
      << Text(tab, "document.querySelector('#node-rows tr[data-node=\"12\"]').innerText");
  EXPECT_EQ(Text(tab, "document.querySelector('#node-rows tr[data-node=\"12\"] .left').textContent"), "72 min left");

  // Only the nodes with a caller; the choice is kept over a reload.
  browser.Eval(tab, "document.getElementById('only-callers').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, std::string(kRowNodes) + " === '" + Numbers(2, 20, 2) + "'")) << Text(tab, kRowNodes);
  EXPECT_EQ(Text(tab, "document.getElementById('counts').textContent"), "10 of 20 nodes shown");
  browser.Navigate(tab, base + "/");
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('only-callers').checked && " + std::string(kRowNodes) +
                                        " === '" + Numbers(2, 20, 2) + "'"))
      << Text(tab, kRowNodes);
  browser.Eval(tab, "document.getElementById('only-callers').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, std::string(kRowNodes) + " === '" + Numbers(1, 20, 1) + "'"));

  // The cards, kept over a reload too; the miniatures in 8x8 glyphs.
  browser.Eval(tab, "document.getElementById('as-cards').click(); true");
  browser.Navigate(tab, base + "/");
  ASSERT_TRUE(browser.WaitTrue(tab, "!!document.getElementById('nodes') && !document.getElementById('nodes').hidden && "
                                    "getComputedStyle(document.getElementById('node-table')).display === 'none' && "
                                    "[...document.querySelectorAll('#nodes .node-card')].map(c => c.dataset.node)"
                                    ".join(',') === '" + Numbers(1, 20, 1) + "'"))
      << Text(tab, "document.body.innerText");
  const std::string card = "document.querySelector('.node-card[data-node=\"2\"] canvas')";
  // Each glyph of "The door of node 2" on row 3 is the 8x8 font's, one canvas
  // pixel a font pixel: yellow where the glyph's bit is set, black elsewhere.
  const std::string glyphs_wrong =
      "fetch('/font8.bin').then(r => r.arrayBuffer()).then(b => { const font = new Uint8Array(b);"
      " const c = " + card + "; const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
      " const text = 'The door of node 2'; let wrong = 0;"
      " for (let i = 0; i < text.length; i++) for (let y = 0; y < 8; y++) for (let x = 0; x < 8; x++) {"
      "   const on = (font[text.charCodeAt(i) * 8 + y] & (0x80 >> x)) !== 0;"
      "   const p = ((2 * 8 + y) * c.width + i * 8 + x) * 4;"
      "   const yellow = d[p] === 255 && d[p + 1] === 255 && d[p + 2] === 85, black = !d[p] && !d[p + 1] && !d[p + 2];"
      "   if (on ? !yellow : !black) ++wrong; }"
      " return c.width + 'x' + c.height + ':' + wrong; })";
  ASSERT_TRUE(browser.WaitTrue(tab, glyphs_wrong + ".then(v => v === '640x200:0')")) << Text(tab, glyphs_wrong);

  // On the screen, at the size control's two scales: each canvas pixel is a
  // whole square of the screenshot's pixels, of its very colour.
  for (const auto& [size, scale] : std::vector<std::pair<std::string, int>>{{"small1", 1}, {"small2", 2}}) {
    browser.Eval(tab, "{ const s = document.getElementById('mini-size'); s.value = '" + size +
                          "'; s.dispatchEvent(new Event('change')); " + card + ".scrollIntoView(); } true");
    ASSERT_TRUE(browser.WaitTrue(tab, card + ".dataset.scale === '" + std::to_string(scale) + "' && " + card +
                                          ".getBoundingClientRect().width === " + std::to_string(640 * scale)))
        << Text(tab, card + ".style.width");
    ASSERT_TRUE(browser.WaitTrue(tab, glyphs_wrong + ".then(v => v === '640x200:0')")) << Text(tab, glyphs_wrong);
    // The clip is in the page's coordinates: the viewport's and the scroll.
    json rect = browser.Eval(tab, "(() => { const r = " + card + ".getBoundingClientRect(); "
                                  "return [r.left + scrollX, r.top + scrollY]; })()");
    ASSERT_TRUE(rect.is_array()) << rect.dump();
    const std::string canvas_png = Text(tab, card + ".toDataURL('image/png')");
    web_test::Picture drawn, shown;
    ASSERT_TRUE(web_test::DecodePng(web_test::Base64Decode(canvas_png.substr(canvas_png.find(',') + 1)), &drawn));
    json shot = browser.Call("Page.captureScreenshot",
                             {{"format", "png"},
                              {"clip", {{"x", rect[0]}, {"y", rect[1]}, {"width", 640 * scale},
                                        {"height", 200 * scale}, {"scale", 1}}}},
                             tab);
    ASSERT_FALSE(shot.is_null());
    ASSERT_TRUE(web_test::DecodePng(web_test::Base64Decode(shot["data"].get<std::string>()), &shown));
    ASSERT_EQ(drawn.width, 640);
    ASSERT_EQ(shown.width, 640 * scale);
    ASSERT_EQ(shown.height, 200 * scale);
    int wrong = 0, lit = 0;
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        const uint8_t* a = shown.at(x, y);
        const uint8_t* b = drawn.at(x / scale, y / scale);
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++wrong;
        if (b[0] == 255 && b[1] == 255 && b[2] == 85) ++lit;
      }
    }
    EXPECT_EQ(wrong, 0) << size << " at " << rect.dump() << ", canvas pixel (0,0) " << int(drawn.at(0, 0)[2])
                        << ", shown " << int(shown.at(0, 0)[2]);
    EXPECT_GT(lit, 50 * scale * scale) << size;  // the row of yellow text is there
  }

  // A node in 50-line mode, opened: 8x8 glyphs, the canvas 400 pixels high as
  // for 25 rows, shown twice its size.
  browser.Eval(tab, "document.querySelector('.node-card[data-node=\"7\"]').click(); true");
  ASSERT_TRUE(browser.WaitTrue(tab, "document.getElementById('screen-text').textContent.includes('ROW FIFTY of node 7')"))
      << Text(tab, "document.getElementById('screen-text').textContent");
  // Shown at a whole scale (with its 8-pixel border), the sysop's keys beside it
  // in the window, none pushed out of sight.
  const std::string fifty_fit =
      "(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
      " const s = (r.width - 16) / 640; const keys = [...document.querySelectorAll('#keys button')];"
      " const seen = keys.every(b => { const k = b.getBoundingClientRect();"
      "   return k.bottom <= innerHeight && k.right <= innerWidth; });"
      " return c.width + 'x' + c.height + ' scale ' + (Number.isInteger(s) && s >= 1 && r.height - 16 === 400 * s) +"
      " ' keys ' + keys.length + ' ' + seen; })()";
  EXPECT_EQ(Text(tab, fifty_fit), "640x400 scale true keys 54 true");
  // Row 50's text in its last eight pixel rows.
  EXPECT_TRUE(browser.WaitTrue(tab, "(() => { const d = document.getElementById('screen').getContext('2d')"
                                    ".getImageData(0, 392, 160, 8).data; let n = 0;"
                                    " for (let p = 0; p < d.length; p += 4) if (d[p] === 255 && d[p + 2] === 85) ++n;"
                                    " return n > 50; })()"));
  // Back, and a 25-line node: the same canvas.
  browser.Eval(tab, "document.getElementById('back').click(); document.querySelector('.node-card[data-node=\"8\"]').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('screen-text').textContent.includes('The door of node 8') && "
                                    "document.getElementById('screen').height === 400"));
}

class TwoDoorsTest : public WebMonitorTest {
 protected:
  // One door at a time runs on a node: the second door is node 1 of a BBS of its own.
  std::string Bbs(int i) const { return i == 0 ? dir : dir + "/second"; }
  pid_t StartDoor(int i, const std::string& socket) {
    const std::string bbs = Bbs(i);
    const std::vector<std::string> argv = {SAMPLEDOOR_BINARY, "1"};
    const std::vector<std::string> env = {"KOLTAN=" + bbs, "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener[i].port),
                                          "DOOR_CONSOLE=socket:" + seats + "/" + socket, "PATH=/usr/bin:/bin"};
    const std::string err = dir + "/door" + std::to_string(i) + ".err";
    return testing_support::SpawnInDirectory(argv, env, bbs, err);
  }

  e2e::LoopbackListener listener[2];
  e2e::TcpCaller caller[2];
};

std::string Row(const std::string& socket) {
  return "[...document.querySelectorAll('#node-rows tr')].find(r => r.querySelector('.num').textContent"
         ".includes('" + socket + "'))";
}

TEST_F(TwoDoorsTest, WatchTakeTheSeatTypeAMacroAndGiveItBack) {
  e2e::MakeSampleBbs(Bbs(0));
  std::filesystem::create_directory(Bbs(1));
  e2e::MakeSampleBbs(Bbs(1));
  const char* sockets[2] = {"one-a.sock", "one-b.sock"};
  for (int i = 0; i < 2; ++i) {
    doors[i] = StartDoor(i, sockets[i]);
    ASSERT_GT(doors[i], 0);
    ASSERT_TRUE(caller[i].Accept(listener[i], 10000));
    ASSERT_TRUE(caller[i].WaitFor("What shall the door call you?")) << caller[i].Plain();
  }
  StartServer(seats);
  const std::string tab = SignedInTab();
  const std::string a = Row("one-a.sock"), b = Row("one-b.sock");

  // Both on node 1, told apart by socket and process; the door's word on its call.
  ASSERT_TRUE(browser.WaitTrue(tab, std::string(kRowNodes) + " === '1,1' && !!" + a + " && !!" + b))
      << Text(tab, "document.getElementById('overview').innerText");
  EXPECT_EQ(Text(tab, a + ".querySelector('.door').textContent"), "sampledoor [" + std::to_string(doors[0]) + "]");
  EXPECT_EQ(Text(tab, b + ".querySelector('.door').textContent"), "sampledoor [" + std::to_string(doors[1]) + "]");
  EXPECT_EQ(Text(tab, a + ".querySelector('.num').textContent"), "Node 1 (one-a.sock)");
  EXPECT_TRUE(browser.WaitTrue(tab, a + ".querySelector('.activity').textContent === 'at a prompt'"))
      << Text(tab, a + ".innerText");
  EXPECT_EQ(Text(tab, a + ".querySelector('.line').textContent"), "remote, connected");
  EXPECT_EQ(Text(tab, a + ".querySelector('.speed').textContent"), "38400 bps");
  EXPECT_EQ(Text(tab, a + ".querySelector('.handle').textContent"), "Caller");
  EXPECT_TRUE(browser.WaitTrue(tab, "/^idle \\d+:\\d\\d$/.test(" + a + ".querySelector('.idle').textContent)"))
      << Text(tab, a + ".querySelector('.idle').textContent");

  // Opening door A watches: its screen, no seat, its keys not typed.
  browser.Eval(tab, a + ".click(); true");
  ASSERT_TRUE(browser.WaitTrue(tab, "document.getElementById('screen-text').textContent.includes('What shall the door call you?')"));
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('seat').textContent === 'Watching only: the seat is free.' && "
                                    "!document.getElementById('sit').hidden && document.getElementById('stand').hidden"));
  EXPECT_TRUE(browser.Eval(tab, "document.querySelector('#macros button[data-ctrl=\"1\"][data-key=\"F1\"]').disabled")
                  .get<bool>());
  browser.Call("Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", "q"}, {"code", "KeyQ"}, {"text", "q"}}, tab);
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('notice').textContent === 'You watch only: take the seat to type.'"));
  EXPECT_TRUE(server.WaitLog("]: signed in from 127.0.0.1"));
  EXPECT_EQ(server.Log().find("seat at node 1 taken"), std::string::npos) << server.Log();

  // A second tab sees the seat free, then taken when the first takes it.
  const std::string tab2 = SignedInTab();
  ASSERT_TRUE(browser.WaitTrue(tab2, a + "?.dataset.seat === 'free'")) << Text(tab2, "document.body.innerText");
  browser.Eval(tab, "document.getElementById('sit').click(); true");
  ASSERT_TRUE(browser.WaitTrue(tab, "document.getElementById('seat').textContent.startsWith('You have the seat') && "
                                    "!document.getElementById('stand').hidden"));
  EXPECT_TRUE(browser.WaitTrue(tab2, a + ".dataset.seat === 'browser'"));
  EXPECT_TRUE(server.WaitLog("]: seat at node 1 taken by 127.0.0.1\n")) << server.Log();

  // The macros on the page's buttons reach the caller of door A only.
  browser.Eval(tab, "document.querySelector('#macros button[data-shift=\"1\"][data-key=\"F1\"]').click(); true");
  EXPECT_TRUE(caller[0].WaitFor(e2e::kMacro1)) << caller[0].Plain();
  browser.Eval(tab, "document.querySelector('#macros button[data-ctrl=\"1\"][data-key=\"F1\"]').click(); true");
  EXPECT_TRUE(caller[0].WaitFor(e2e::kMacro11)) << caller[0].Plain();
  EXPECT_EQ(caller[1].Plain().find(e2e::kMacro1), std::string::npos);
  EXPECT_EQ(Text(tab, "document.querySelectorAll('#macros button').length"), "20");

  // F1: the line chat; the monitor shows the door in chat, and back at its prompt
  // when F1 ends it.
  browser.Eval(tab, "document.querySelector('#keys button[data-key=\"F1\"]:not([data-shift]):not([data-ctrl])').click(); true");
  EXPECT_TRUE(caller[0].WaitFor("CHAT START F1")) << caller[0].Plain();
  EXPECT_TRUE(browser.WaitTrue(tab2, a + ".querySelector('.activity').textContent === 'in chat'"))
      << Text(tab2, a + ".innerText");
  browser.Eval(tab, "document.querySelector('#keys button[data-key=\"F1\"]:not([data-shift]):not([data-ctrl])').click(); true");
  EXPECT_TRUE(caller[0].WaitFor("CHAT END")) << caller[0].Plain();
  EXPECT_TRUE(browser.WaitTrue(tab2, a + ".querySelector('.activity').textContent === 'at a prompt'"))
      << Text(tab2, a + ".innerText");

  // Given back: watching again, and the seat is free for the second tab.
  browser.Eval(tab, "document.getElementById('stand').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('seat').textContent === 'Watching only: the seat is free.'"));
  EXPECT_TRUE(server.WaitLog("]: seat at node 1 given up by 127.0.0.1\n")) << server.Log();
  ASSERT_TRUE(browser.WaitTrue(tab2, a + ".dataset.seat === 'free'"));
  browser.Eval(tab2, a + ".click(); true");
  ASSERT_TRUE(browser.WaitTrue(tab2, "!document.getElementById('sit').hidden"));
  browser.Eval(tab2, "document.getElementById('sit').click(); true");
  EXPECT_TRUE(browser.WaitTrue(tab2, "document.getElementById('seat').textContent.startsWith('You have the seat')"));
  EXPECT_TRUE(browser.WaitTrue(tab, "document.getElementById('seat').textContent === "
                                    "'Watching only: another browser has the seat.' && document.getElementById('sit').hidden"));
}

}  // namespace

}  // namespace vellomar
