// The real vellomar-web for tests and benchmarks that need no browser: its
// password file made with `passwd`, the server started on a free loopback port
// (optionally under a lower descriptor limit), plain HTTP exchanges written by
// hand, a sign-in as the page's form makes it, and a WebSocket as the page opens it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {
namespace web_rig {

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr const char* kPassword = "the sysop's own word";

struct WebServer {
  pid_t pid = -1;
  int port = 0;
  std::string err_path;

  ~WebServer() { Kill(); }
  void Kill() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  std::string Log() const { return testing_support::ReadFile(err_path); }
  // Waits (at most timeout_ms) until the log holds `text`.
  bool WaitLog(const std::string& text, int timeout_ms = 10000) const {
    const int64_t end = NowMs() + timeout_ms;
    while (Log().find(text) == std::string::npos) {
      if (NowMs() > end) return false;
      usleep(10000);
    }
    return true;
  }
};

// Makes `dir`/web.pw and starts the server on `where` with `args`; false when it
// does not come up. `descriptor_limit` > 0 lowers RLIMIT_NOFILE for it.
inline bool StartWebServer(const std::string& binary, const std::string& dir, const std::string& where,
                           const std::vector<std::string>& args, WebServer* s, int descriptor_limit = 0) {
  testing_support::ProcessResult made =
      testing_support::RunProcess({binary, "passwd", dir + "/web.pw"}, {}, dir, std::string(kPassword) + "\n", 20000);
  if (made.exit_code != 0) return false;
  std::vector<std::string> argv = {binary, "--listen", "127.0.0.1:0", "--password-file", dir + "/web.pw"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(where);
  s->err_path = dir + "/web.err";
  s->port = 0;
  unlink(s->err_path.c_str());  // an earlier server's address is not read as this one's
  s->pid = fork();
  if (s->pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    int err_fd = open(s->err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_fd, 2);
    for (int fd = 3; fd < 4096; ++fd) close(fd);
    if (descriptor_limit > 0) {
      rlimit r{static_cast<rlim_t>(descriptor_limit), static_cast<rlim_t>(descriptor_limit)};
      setrlimit(RLIMIT_NOFILE, &r);
    }
    std::vector<char*> a;
    for (auto& x : argv) a.push_back(x.data());
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  const int64_t end = NowMs() + 10000;
  while (s->port == 0 && NowMs() < end) {
    const std::string err = s->Log();
    const size_t at = err.find("on http://127.0.0.1:");
    if (at != std::string::npos && err.find("/\n", at) != std::string::npos) s->port = std::stoi(err.substr(at + 20));
    if (s->port == 0) usleep(10000);
  }
  return s->port != 0;
}

// A connected loopback socket to `port`.
inline std::unique_ptr<boost::asio::ip::tcp::socket> Connect(boost::asio::io_context& io, int port) {
  auto s = std::make_unique<boost::asio::ip::tcp::socket>(io);
  boost::system::error_code ec;
  s->connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (ec) return nullptr;
  timeval tv{10, 0};  // no answer within 10 s: the test fails rather than hangs
  setsockopt(s->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return s;
}

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// Sends `raw` on `s` and reads one answer (status 0: none). For HEAD, the parser
// is told that no body follows.
inline Response Exchange(boost::asio::ip::tcp::socket& s, boost::beast::flat_buffer& b, const std::string& raw,
                         bool head = false) {
  Response res;
  try {
    boost::asio::write(s, boost::asio::buffer(raw));
    boost::beast::http::response_parser<boost::beast::http::string_body> p;
    p.skip(head);
    boost::beast::http::read(s, b, p);
    res = p.release();
  } catch (const std::exception&) {
    res.result(0u);
  }
  return res;
}

inline Response Request(int port, const std::string& raw) {
  boost::asio::io_context io;
  auto s = Connect(io, port);
  Response none;
  none.result(0u);
  if (!s) return none;
  boost::beast::flat_buffer b;
  return Exchange(*s, b, raw);
}

inline std::string Host(int port) { return "127.0.0.1:" + std::to_string(port); }

// A sign-in POST as the page's form sends it.
inline std::string SignInRequest(int port, const std::string& password, const std::string& host = "",
                                 const std::string& origin = "") {
  std::string body = "password=";
  for (char c : password) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      body += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      body += hex;
    }
  }
  const std::string h = host.empty() ? Host(port) : host;
  return "POST /login HTTP/1.1\r\nHost: " + h + "\r\nOrigin: " + (origin.empty() ? "http://" + h : origin) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The cookie ("vellomar_session=...") of a sign-in; "" when refused.
inline std::string SignIn(int port, const std::string& password = kPassword) {
  Response r = Request(port, SignInRequest(port, password));
  const std::string set(r[boost::beast::http::field::set_cookie]);
  return r.result_int() == 303 && !set.empty() ? set.substr(0, set.find(';')) : "";
}

using WebSocket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

// A WebSocket as the page opens it (null when refused).
inline std::unique_ptr<WebSocket> OpenWebSocket(boost::asio::io_context& io, int port, const std::string& cookie) {
  auto ws = std::make_unique<WebSocket>(io);
  try {
    ws->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    timeval tv{10, 0};
    setsockopt(ws->next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ws->set_option(boost::beast::websocket::stream_base::decorator([&](boost::beast::websocket::request_type& r) {
      r.set(boost::beast::http::field::origin, "http://" + Host(port));
      r.set(boost::beast::http::field::cookie, cookie);
    }));
    ws->handshake(Host(port), "/ws");
  } catch (const std::exception&) {
    return nullptr;
  }
  return ws;
}

}  // namespace web_rig

}  // namespace vellomar
