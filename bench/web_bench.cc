// The web seat (vellomar-web) measured with headless Chromium, in one run:
//   - a screen change to its pixels in the page: N doors' consoles (the door's own
//     `socket` console, N = 1, 20, 225) serve their screens; the browser shows
//     the overview of all N; 500 changes, 20 ms apart, each to one node in turn
//     (a number written on its row 6); the page notes when the miniature with that
//     number is drawn on its canvas, and when the next animation frame (the one
//     that puts the canvas on the screen) runs; median and 99th percentile from
//     the change's Present to each;
//   - the door's output speed: about 5 MB of printed lines to a TCP caller with an
//     idle after every 20th (the screen reaches the console at each), the door on
//     its `socket` console with no web seat, with the web seat and no browser, and
//     with 1 and 10 browser tabs showing that node full size;
//   - the web server's memory (resident, peak) with 225 nodes and the overview open.
//
//   build-bench/bench/web_bench      (needs /usr/bin/chromium)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_line.h"
#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/cpu/machine.h"
#include "platform/terminal/console_socket.h"
#include "tests/support/devtools_browser.h"
#include "tests/support/seat_screen.h"
#include "tools/web/password_file.h"

using namespace vellomar;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kDir = "/tmp/vellomar-web-bench";
const std::string kPassword = "bench password";

double EpochMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

using testing_support::Put;
using testing_support::StatusRow;

struct Server {
  pid_t pid = -1;
  int port = 0;
  bool Start(const std::string& where) {
    std::string error;
    std::filesystem::remove(kDir + "/web.pw");
    std::filesystem::remove(kDir + "/web.err");  // not the address of the last one
    if (!web::WritePasswordFile(kDir + "/web.pw", web::HashPassword(kPassword), &error)) return false;
    pid = fork();
    if (pid == 0) {
      int err = open((kDir + "/web.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      execl(VELLOMAR_WEB_BINARY, VELLOMAR_WEB_BINARY, "--listen", "127.0.0.1:0", "--password-file",
            (kDir + "/web.pw").c_str(), where.c_str(), nullptr);
      _exit(127);
    }
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::ifstream in(kDir + "/web.err");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t at = text.find("http://127.0.0.1:");
      if (at != std::string::npos && text.find("/\n", at) != std::string::npos) port = std::stoi(text.substr(at + 17));
      usleep(10000);
    }
    return port != 0;
  }
  // Resident and peak resident memory in kB.
  std::pair<long, long> Memory() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long rss = 0, hwm = 0;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
      if (line.rfind("VmHWM:", 0) == 0) hwm = std::stol(line.substr(6));
    }
    return {rss, hwm};
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
    port = 0;
  }
};

std::string base(const Server& s) { return "http://127.0.0.1:" + std::to_string(s.port); }

// A tab signed in, at the overview with `nodes` cards.
std::string SignedInTab(web_test::DevtoolsBrowser* b, const Server& s, size_t nodes) {
  const std::string tab = b->NewTab(base(s) + "/");
  std::string why;
  if (tab.empty()) std::fprintf(stderr, "no tab: %s\n", b->Call("Target.getTargets", {}, "", &why).dump().c_str()), std::fprintf(stderr, "%s\n", why.c_str());
  if (!b->WaitTrue(tab, "!!document.getElementById('password') || !!document.getElementById('nodes')")) {
    std::string why;
    json r = b->Call("Runtime.evaluate", {{"expression", "location.href + ' ' + document.body.innerText"}}, tab, &why);
    std::fprintf(stderr, "web_bench: no page: %s %s %s\n", tab.c_str(), r.dump().c_str(), why.c_str());
    return "";
  }
  if (b->Eval(tab, "!!document.getElementById('password')").get<bool>()) {
    b->Eval(tab, "document.getElementById('password').value = " + json(kPassword).dump() +
                     "; document.getElementById('login').submit(); true");
  }
  if (!b->WaitTrue(tab, "location.pathname === '/' && document.querySelectorAll('.node-card').length === " +
                            std::to_string(nodes),
                   60000)) {
    std::string why;
    json r = b->Call("Runtime.evaluate", {{"expression", "location.href + ' ' + document.body.innerText"}}, tab, &why);
    std::fprintf(stderr, "web_bench: the page: %s %s\n", r.dump().c_str(), why.c_str());
    return "";
  }
  return tab;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// ---- A screen change to its pixels ----

void ChangeToPixels(web_test::DevtoolsBrowser* browser, int nodes) {
  std::filesystem::remove_all(kDir + "/seats");
  std::filesystem::create_directories(kDir + "/seats");
  chmod((kDir + "/seats").c_str(), 0700);
  std::vector<std::unique_ptr<pc::Console>> consoles;
  std::vector<pc::VideoState> screens(static_cast<size_t>(nodes));
  for (int i = 0; i < nodes; ++i) {
    std::string error;
    auto c = pc::NewSocketConsole(kDir + "/seats/node" + std::to_string(i + 1) + ".sock", &error);
    if (!c) {
      std::fprintf(stderr, "web_bench: %s\n", error.c_str());
      return;
    }
    StatusRow(&screens[static_cast<size_t>(i)], "Bench " + std::to_string(i + 1), 60);
    Put(&screens[static_cast<size_t>(i)], 0, 2, "The door of node " + std::to_string(i + 1), 0x0E);
    consoles.push_back(std::move(c));
  }
  // The doors: each idles every millisecond (its console takes the viewer and
  // sends what is due); the changes come from the main thread's schedule.
  constexpr int kChanges = 500;
  std::vector<double> changed_at(kChanges, 0);
  std::atomic<bool> stop{false}, go{false};
  std::thread doors([&] {
    pc::KeyboardState keyboard;
    for (int i = 0; i < nodes; ++i) consoles[static_cast<size_t>(i)]->Present(screens[static_cast<size_t>(i)]);
    int next = 0;
    auto due = Clock::now();
    bool started = false;
    while (!stop.load()) {
      if (go.load() && !started) {
        started = true;
        due = Clock::now();
      }
      if (started && next < kChanges && Clock::now() >= due) {
        pc::VideoState& s = screens[static_cast<size_t>(next % nodes)];
        char text[32];
        std::snprintf(text, sizeof text, "CHANGE %06d", next);
        Put(&s, 0, 5, text, 0x0F);
        changed_at[static_cast<size_t>(next)] = EpochMs();
        consoles[static_cast<size_t>(next % nodes)]->Present(s);
        ++next;
        due += std::chrono::milliseconds(20);
      }
      for (auto& c : consoles) {
        keyboard.buffer.clear();
        c->PollKeys(&keyboard);
      }
      usleep(1000);
    }
  });
  Server server;
  if (!server.Start(kDir + "/seats")) {
    std::fprintf(stderr, "web_bench: vellomar-web did not start\n");
    stop = true;
    doors.join();
    return;
  }
  const std::string tab = SignedInTab(browser, server, static_cast<size_t>(nodes));
  if (tab.empty()) {
    std::fprintf(stderr, "web_bench: the overview did not show %d nodes\n", nodes);
  } else {
    // The miniatures are drawn in the cards view (the table has none).
    browser->Eval(tab, "document.getElementById('as-cards').click(); true");
    // The page notes when it drew each change, and the animation frame after it.
    browser->Eval(tab, R"(
      window.benchDrawn = {}; window.benchPainted = {};
      const draw = Vga.Screen.prototype.draw;
      Vga.Screen.prototype.draw = function (f) {
        draw.call(this, f);
        let s = '';
        for (let x = 0; x < 13; x++) s += String.fromCharCode(f.cells[(5 * 80 + x) * 2]);
        if (s.startsWith('CHANGE ')) {
          const n = +s.slice(7);
          if (!(n in benchDrawn)) {
            benchDrawn[n] = performance.timeOrigin + performance.now();
            requestAnimationFrame(() => { benchPainted[n] = performance.timeOrigin + performance.now(); });
          }
        }
      };
      true)");
    // Every miniature drawn once before the changes start.
    browser->WaitTrue(tab, "[...document.querySelectorAll('.node-card canvas')].every(c => "
                           "c.getContext('2d').getImageData(0, 0, 8, 16).data.some(v => v === 170))", 60000);
    usleep(500000);
    go = true;
    const auto end = Clock::now() + std::chrono::seconds(kChanges / 50 + 10);
    while (Clock::now() < end &&
           !browser->Eval(tab, "Object.keys(benchPainted).length >= " + std::to_string(kChanges)).get<bool>())
      usleep(100000);
    json drawn = browser->Eval(tab, "benchDrawn"), painted = browser->Eval(tab, "benchPainted");
    std::vector<double> to_canvas, to_frame;
    for (int n = 0; n < kChanges; ++n) {
      const std::string key = std::to_string(n);
      if (drawn.contains(key)) to_canvas.push_back(drawn[key].get<double>() - changed_at[static_cast<size_t>(n)]);
      if (painted.contains(key)) to_frame.push_back(painted[key].get<double>() - changed_at[static_cast<size_t>(n)]);
    }
    std::printf("change to pixels, %3d nodes: %zu of %d seen; drawn median %.1f ms p99 %.1f ms; "
                "on screen (next frame) median %.1f ms p99 %.1f ms max %.1f ms\n",
                nodes, to_frame.size(), kChanges, Percentile(to_canvas, 0.5), Percentile(to_canvas, 0.99),
                Percentile(to_frame, 0.5), Percentile(to_frame, 0.99), Percentile(to_frame, 1.0));
    if (getenv("WEB_BENCH_TRACE")) {
      for (size_t i = 0; i < to_frame.size(); ++i) std::printf("%.0f ", to_frame[i]);
      std::printf("\n");
    }
    if (nodes == 225) {
      auto [rss, hwm] = server.Memory();
      std::printf("web server memory, 225 nodes, overview open: resident %ld kB, peak %ld kB\n", rss, hwm);
    }
    browser->CloseTab(tab);
  }
  server.Stop();
  stop = true;
  doors.join();
  consoles.clear();
}

// ---- The door's output speed ----

std::unique_ptr<pc::Machine> OpenDoor(const std::string& socket, const std::string& com1, std::string* error) {
  std::unique_ptr<pc::Console> console = pc::NewSocketConsole(socket, error);
  if (!console) return nullptr;
  return bench::OpenDoorOnCom1(2, com1, error, std::move(console), 0);  // UART, no page pauses
}

// Seconds for the door's 5 MB of lines; `browsers` < 0: no web seat at all.
double DoorOutput(web_test::DevtoolsBrowser* browser, int browsers) {
  std::filesystem::remove_all(kDir + "/one");
  std::filesystem::create_directories(kDir + "/one");
  chmod((kDir + "/one").c_str(), 0700);
  bench::Listener caller(/*small_receive_buffer=*/true);
  size_t got = 0;
  std::thread reader([&] { got = caller.Drain(); });
  std::atomic<bool> go{false}, ready{false};
  double seconds = -1;
  std::thread door([&] {
    std::string error;
    auto machine = OpenDoor(kDir + "/one/node1.sock", "tcp:127.0.0.1:" + std::to_string(caller.port), &error);
    if (!machine) {
      std::fprintf(stderr, "web_bench: %s\n", error.c_str());
      ready = true;
      return;
    }
    pc::VideoState& v = pc::Video();
    StatusRow(&v, "Bench", 60);
    ready = true;
    while (!go.load()) pc::IdleFor(5);  // at a prompt while the sysop looks
    const auto t0 = Clock::now();
    for (int i = 0; i < 65000; ++i) {
      PrintLine("@X0" + std::to_string(9 + i % 7) + "Line " + std::to_string(i) +
                " of what the door prints, with some text after it to fill the row out.");
      if (i % 20 == 19) pc::IdleFor(0);
    }
    CommClose();
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    machine->Shutdown();
    machine.reset();
    pc::InstallMachine(nullptr);
  });
  while (!ready.load()) usleep(1000);
  Server server;
  std::vector<std::string> tabs;
  if (browsers >= 0) {
    server.Start(kDir + "/one");
    for (int i = 0; i < browsers; ++i) {
      const std::string tab = SignedInTab(browser, server, 1);
      browser->Eval(tab, "document.querySelector('.node-card').click(); true");
      browser->WaitTrue(tab, "document.getElementById('screen-text').textContent.includes('User:Bench')");
      tabs.push_back(tab);
    }
    usleep(500000);  // the web seat is attached to the door
  }
  go = true;
  door.join();
  reader.join();
  server.Stop();
  for (const std::string& tab : tabs) browser->CloseTab(tab);
  if (got < 5000000) std::fprintf(stderr, "web_bench: the caller got only %zu bytes\n", got);
  return seconds;
}

}  // namespace

int main() {
  if (access(web_test::kChromium, X_OK) != 0) {
    std::fprintf(stderr, "web_bench: no Chromium at %s\n", web_test::kChromium);
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  std::filesystem::remove_all(kDir);
  std::filesystem::create_directories(kDir);
  chmod(kDir.c_str(), 0700);
  web_test::DevtoolsBrowser browser;
  std::string error;
  if (!browser.Start(kDir + "/profile", &error)) {
    std::fprintf(stderr, "web_bench: %s\n", error.c_str());
    return 1;
  }
  for (int nodes : {1, 20, 225}) ChangeToPixels(&browser, nodes);
  // Each case several times, in turn, so that the machine's other work spreads
  // over all of them; the median of each.
  constexpr int kRuns = 7;
  const int cases[] = {-1, 0, 1, 10};
  std::vector<double> seconds[4];
  for (int run = 0; run < kRuns; ++run)
    for (int c = 0; c < 4; ++c) seconds[c].push_back(DoorOutput(&browser, cases[c]));
  const double none = Percentile(seconds[0], 0.5);
  std::printf("door output, 5 MB of lines, median of %d: no web seat %.1f ms\n", kRuns, none * 1000);
  for (int c = 1; c < 4; ++c) {
    const double s = Percentile(seconds[c], 0.5);
    std::printf("door output, 5 MB of lines, median of %d: web seat with %2d browsers %.1f ms (%+.1f%%)\n", kRuns,
                cases[c], s * 1000, (s / none - 1) * 100);
  }
  browser.Quit();
  std::filesystem::remove_all(kDir);
  return 0;
}
