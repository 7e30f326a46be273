// The web seat (vellomar-web) under attack, in one run, with a seated sysop who
// types all along: a WebSocket client acting as the page (signed in, watching node
// 1, seated) sends a key every 20 ms to a door served by the door's own `socket`
// console (in this process), which shows the count of the keys it got; the time
// from the key sent to the frame that shows it is the key-to-echo.
//   - 64 parallel guessers, each from its own loopback address, post wrong
//     passwords as fast as they are answered for 30 s: the sysop's key-to-echo
//     (median, p99, and p99 as a ratio to the same run's p99 with no guessers) and
//     the attempts admitted (answered "wrong password", not 429) against the
//     configured limit over the 30 s (the burst and the long-run rate of all
//     addresses together);
//   - 2,000 half-open connections (a request cut off in its headers, from 40
//     loopback addresses) with the server under `ulimit -n 1024`, in three
//     rounds: opened once and held, each one the server drops opened again after
//     a second, and opened again at once (a flood of connections as fast as the
//     server takes them): a new sign-in's time, the running seat's key-to-echo,
//     the server's CPU (share of one core) over 10 s of the flood.
//
//   build-bench/bench/web_attack_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/console_socket.h"
#include "platform/terminal/seat_protocol.h"
#include "tests/support/web_server_rig.h"
#include "tools/web/sign_in_gate.h"

using namespace vellomar;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kDir = "/tmp/vellomar-web-attack-bench";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// ---- The door: node 1 on the socket console, the count of its keys on row 6 ----

class EchoDoor {
 public:
  bool Start(const std::string& path) {
    std::string error;
    console_ = pc::NewSocketConsoleForNode(path, 1, &error);
    if (!console_) {
      std::fprintf(stderr, "web_attack_bench: %s\n", error.c_str());
      return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    console_.reset();
  }

 private:
  void Show(pc::VideoState* s, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "ECHO %08d", count);
    for (int i = 0; text[i] != 0; ++i) s->at(i, 5) = pc::Cell{static_cast<uint8_t>(text[i]), 0x0E};
    console_->Present(*s);
  }
  void Run() {
    pc::VideoState screen;
    pc::KeyboardState keyboard;
    int count = 0;
    Show(&screen, count);
    while (!stop_.load()) {
      pollfd p{console_->InputFd(), POLLIN, 0};
      poll(&p, 1, 20);
      console_->PollKeys(&keyboard);
      if (!keyboard.buffer.empty()) {
        count += static_cast<int>(keyboard.buffer.size());
        keyboard.buffer.clear();
        Show(&screen, count);
        console_->PollKeys(&keyboard);  // sends the frame now when the gap allows
      }
    }
    console_->Restore();
  }
  std::unique_ptr<pc::Console> console_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// ---- The seated sysop: a WebSocket as the page opens it ----

class Sysop {
 public:
  bool Seat(int port) {
    const std::string cookie = web_rig::SignIn(port);
    if (cookie.empty()) return Fail("the sysop's sign-in was refused");
    ws_ = web_rig::OpenWebSocket(io_, port, cookie);
    if (!ws_) return Fail("no WebSocket");
    uint32_t id = 0;
    for (int i = 0; i < 50 && id == 0; ++i) {
      json m;
      if (!ReadText(&m)) return Fail("no list of nodes");
      if (m["t"] == "nodes" && !m["nodes"].empty()) id = m["nodes"][0]["id"];
    }
    if (id == 0) return Fail("no node listed");
    Send(json{{"t", "view"}, {"id", id}});
    Send(json{{"t", "sit"}});
    for (int i = 0; i < 200; ++i) {
      json m;
      if (!ReadText(&m)) continue;
      if (m["t"] == "seat") return m["sits"].get<bool>() || Fail("no seat: " + m.dump());
    }
    return Fail("no answer to the seat");
  }
  // One key typed and its echo awaited: milliseconds (-1: no echo in 10 s).
  double Type() {
    ++typed_;
    const auto t0 = Clock::now();
    Send(json{{"t", "key"}, {"key", "a"}});
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
      boost::beast::flat_buffer b;
      boost::system::error_code ec;
      ws_->read(b, ec);
      if (ec) return -1;
      if (ws_->got_text()) continue;
      const std::string f = boost::beast::buffers_to_string(b.data());
      const size_t at = 4 + pc::kSeatHeaderSize + 5 * 160;
      if (f.size() < at + 26) continue;
      std::string text;
      for (int i = 0; i < 13; ++i) text += f[at + static_cast<size_t>(i) * 2];
      if (text.rfind("ECHO ", 0) == 0 && std::stoi(text.substr(5)) >= typed_) return Ms(Clock::now() - t0);
    }
    return -1;
  }
  // `n` keys, one every 20 ms: their echo times.
  std::vector<double> TypeFor(int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
      const auto next = Clock::now() + std::chrono::milliseconds(20);
      const double ms = Type();
      t.push_back(ms < 0 ? 10000 : ms);
      std::this_thread::sleep_until(next);
    }
    return t;
  }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "web_attack_bench: %s\n", why.c_str());
    return false;
  }
  void Send(const json& m) {
    ws_->text(true);
    boost::system::error_code ec;
    ws_->write(boost::asio::buffer(m.dump()), ec);
  }
  bool ReadText(json* m) {
    boost::beast::flat_buffer b;
    boost::system::error_code ec;
    ws_->read(b, ec);
    if (ec || !ws_->got_text()) return false;
    *m = json::parse(boost::beast::buffers_to_string(b.data()), nullptr, false);
    return m->is_object();
  }
  boost::asio::io_context io_;
  std::unique_ptr<web_rig::WebSocket> ws_;
  int typed_ = 0;
};

// A TCP connection to the server from loopback address `from` (non-blocking
// when asked); -1 when it cannot be made.
int ConnectFrom(const std::string& from, int port, bool nonblocking) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The status code of one answer on `fd` (0: none).
int StatusOf(int fd) {
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char buf[4096];
  while (got.find("\r\n") == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    got.append(buf, static_cast<size_t>(n));
  }
  return got.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(got.c_str() + 9) : 0;
}

// ---- 64 guessers ----

void Guessers(const web_rig::WebServer& server, Sysop* sysop) {
  constexpr int kGuessers = 64, kSeconds = 30;
  const std::vector<double> floor = sysop->TypeFor(300);
  std::atomic<bool> stop{false};
  std::atomic<long> admitted{0}, refused{0}, other{0};
  std::vector<std::thread> guessers;
  for (int g = 0; g < kGuessers; ++g) {
    guessers.emplace_back([&, g] {
      const std::string from = "127.0.2." + std::to_string(g + 1);
      const std::string request = web_rig::SignInRequest(server.port, "guess number " + std::to_string(g));
      while (!stop.load()) {
        const int fd = ConnectFrom(from, server.port, false);
        if (fd < 0) continue;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
          const int status = StatusOf(fd);
          (status == 303 ? admitted : status == 429 ? refused : other)++;
        }
        close(fd);
      }
    });
  }
  const auto t0 = Clock::now();
  std::vector<double> typing;
  while (Clock::now() - t0 < std::chrono::seconds(kSeconds)) {
    std::vector<double> some = sysop->TypeFor(50);
    typing.insert(typing.end(), some.begin(), some.end());
  }
  stop = true;
  for (auto& t : guessers) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const web::SignInLimits limits;
  const double limit = limits.all_burst + limits.all_per_second * seconds;
  std::printf("guessers: %d from %d addresses for %.1f s: %ld admitted (limit %.0f: burst %.0f + %.0f/s), "
              "%ld answered 429, %ld other\n",
              kGuessers, kGuessers, seconds, admitted.load(), limit, limits.all_burst, limits.all_per_second,
              refused.load(), other.load());
  std::printf("guessers: the sysop's key-to-echo, %zu keys: median %.2f ms, p99 %.2f ms, max %.2f ms; "
              "without guessers (floor, %zu keys) median %.2f ms, p99 %.2f ms; p99 ratio %.2f\n",
              typing.size(), Percentile(typing, 0.5), Percentile(typing, 0.99), Percentile(typing, 1.0),
              floor.size(), Percentile(floor, 0.5), Percentile(floor, 0.99),
              Percentile(typing, 0.99) / std::max(Percentile(floor, 0.99), 0.001));
}

// ---- 2,000 half-open connections ----

// The server's CPU time in seconds (user + system).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = all.rfind(')');
  if (paren == std::string::npos) return 0;
  std::vector<std::string> f;
  std::string word;
  for (size_t i = paren + 2; i < all.size(); ++i) {
    if (all[i] == ' ') {
      f.push_back(word);
      word.clear();
    } else {
      word += all[i];
    }
  }
  // Fields 14 and 15 of the line (utime, stime) are the 12th and 13th after the name.
  if (f.size() < 13) return 0;
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A sign-in from loopback address `from`, as the page's form makes it: true when
// it is let in.
bool SignInFrom(const std::string& from, int port) {
  const int fd = ConnectFrom(from, port, false);
  if (fd < 0) return false;
  const std::string request = web_rig::SignInRequest(port, web_rig::kPassword);
  const bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  const int status = sent ? StatusOf(fd) : 0;
  close(fd);
  return status == 303;  // a wrong password is a 303 too, to the form: the right one here
}

// `reopen_ms`: a connection the server drops is opened again after that long
// (0: at once; -1: never, the 2,000 opened once and held).
void HalfOpen(const web_rig::WebServer& server, Sysop* sysop, int reopen_ms, int round) {
  constexpr int kConnections = 2000, kAddresses = 40;
  const std::string part = "GET / HTTP/1.1\r\nHost: " + web_rig::Host(server.port) + "\r\nUser-Agent: slow";
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  std::vector<int> fds(kConnections, -1);
  std::atomic<long> dropped{0}, opened{0};
  std::atomic<bool> stop{false};
  auto open_one = [&](int i) {
    const int fd = ConnectFrom("127.0.3." + std::to_string(i % kAddresses + 1), server.port, true);
    fds[static_cast<size_t>(i)] = fd;
    if (fd < 0) return;
    ++opened;
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
    ev.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  };
  for (int i = 0; i < kConnections; ++i) open_one(i);
  std::vector<bool> sent(kConnections, false);
  // The flood: each connection sends its half request once; one the server
  // closes is opened again when `reopen_ms` says.
  std::thread flood([&] {
    epoll_event ready[256];
    std::vector<std::pair<Clock::time_point, int>> due;
    while (!stop.load()) {
      const int n = epoll_wait(ep, ready, 256, 20);
      for (int k = 0; k < n; ++k) {
        const int i = static_cast<int>(ready[k].data.u32);
        const int fd = fds[static_cast<size_t>(i)];
        if (fd < 0) continue;
        if (ready[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
          char buf[1024];
          ssize_t got = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
          if (got <= 0 || (ready[k].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP))) {
            epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
            close(fd);
            fds[static_cast<size_t>(i)] = -1;
            sent[static_cast<size_t>(i)] = false;
            ++dropped;
            if (reopen_ms >= 0) due.emplace_back(Clock::now() + std::chrono::milliseconds(reopen_ms), i);
            continue;
          }
        }
        if ((ready[k].events & EPOLLOUT) && !sent[static_cast<size_t>(i)]) {
          if (send(fd, part.data(), part.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
            sent[static_cast<size_t>(i)] = true;
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.u32 = static_cast<uint32_t>(i);
            epoll_ctl(ep, EPOLL_CTL_MOD, fd, &ev);
          }
        }
      }
      const auto now = Clock::now();
      for (size_t k = 0; k < due.size();) {
        if (due[k].first <= now) {
          open_one(due[k].second);
          due[k] = due.back();
          due.pop_back();
        } else {
          ++k;
        }
      }
    }
  });
  // The flood fills the server's table first.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double cpu0 = CpuSeconds(server.pid);
  const long dropped0 = dropped.load();
  const auto t0 = Clock::now();
  std::vector<double> typing, sign_in;
  // A sign-in every 4 s from an address of its own, keys all along.
  const std::string from = "127.0.4." + std::to_string(round);
  while (Clock::now() - t0 < std::chrono::seconds(10)) {
    const auto s0 = Clock::now();
    sign_in.push_back(SignInFrom(from, server.port) ? Ms(Clock::now() - s0) : 10000);
    while (Clock::now() - s0 < std::chrono::seconds(4) && Clock::now() - t0 < std::chrono::seconds(10)) {
      std::vector<double> some = sysop->TypeFor(10);
      typing.insert(typing.end(), some.begin(), some.end());
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds(server.pid) - cpu0;
  const long dropped_in_window = dropped.load() - dropped0;
  long open_now = 0;
  for (int fd : fds)
    if (fd >= 0) ++open_now;
  stop = true;
  flood.join();
  for (int fd : fds)
    if (fd >= 0) close(fd);
  close(ep);
  const std::string how = reopen_ms < 0 ? "opened once and held" : reopen_ms == 0 ? "each dropped one opened again at once"
                                                                             : "each dropped one opened again after " +
                                                                                   std::to_string(reopen_ms) + " ms";
  std::printf("half-open, %s: %d connections from %d addresses, the server at ulimit -n 1024: %ld opened, "
              "%ld dropped by the server while measured (%.0f/s), %ld open at the end\n",
              how.c_str(), kConnections, kAddresses, opened.load(), dropped_in_window,
              static_cast<double>(dropped_in_window) / wall, open_now);
  std::printf("  a new sign-in, %zu tries (10000: refused or no answer): median %.1f ms, max %.1f ms\n",
              sign_in.size(), Percentile(sign_in, 0.5), Percentile(sign_in, 1.0));
  std::printf("  the seat's key-to-echo, %zu keys: median %.2f ms, p99 %.2f ms, max %.2f ms\n", typing.size(),
              Percentile(typing, 0.5), Percentile(typing, 0.99), Percentile(typing, 1.0));
  std::printf("  the web seat's CPU over %.1f s: %.1f%% of a core\n", wall, 100 * cpu / wall);
}

void HalfOpenRounds(const web_rig::WebServer& server, Sysop* sysop) {
  HalfOpen(server, sysop, -1, 1);
  HalfOpen(server, sysop, 1000, 2);
  HalfOpen(server, sysop, 0, 3);
}

bool RaiseOwnLimit(rlim_t want) {
  rlimit r{};
  getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_cur >= want) return true;
  r.rlim_cur = std::min(want, r.rlim_max);
  return setrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur >= want;
}

// Runs one part: a door, the server (under `descriptor_limit` when > 0), the
// seated sysop.
template <typename Part>
void WithSeat(int descriptor_limit, Part part) {
  std::filesystem::remove_all(kDir + "/seats");
  std::filesystem::create_directories(kDir + "/seats");
  chmod((kDir + "/seats").c_str(), 0700);
  EchoDoor door;
  if (!door.Start(kDir + "/seats/node1.sock")) return;
  web_rig::WebServer server;
  if (!web_rig::StartWebServer(VELLOMAR_WEB_BINARY, kDir, kDir + "/seats/node%n.sock", {}, &server,
                               descriptor_limit)) {
    std::fprintf(stderr, "web_attack_bench: vellomar-web did not start: %s\n", server.Log().c_str());
    door.Stop();
    return;
  }
  Sysop sysop;
  if (sysop.Seat(server.port)) part(server, &sysop);
  server.Kill();
  door.Stop();
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  if (!RaiseOwnLimit(4096)) {
    std::fprintf(stderr, "web_attack_bench: needs 4096 descriptors of its own (ulimit -n)\n");
    return 1;
  }
  std::filesystem::remove_all(kDir);
  std::filesystem::create_directories(kDir);
  chmod(kDir.c_str(), 0700);
  WithSeat(0, Guessers);
  WithSeat(1024, HalfOpenRounds);
  std::filesystem::remove_all(kDir);
  return 0;
}
