// Headless Chromium for the web seat's end-to-end test, driven over the DevTools
// protocol on its remote-debugging WebSocket (Boost.Beast as the client): a fresh
// profile in a temporary directory, one page per tab, scripts evaluated in the
// page, cookies and screenshots read. --no-sandbox only when running as root
// (Chromium's sandbox refuses root).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellomar {

namespace web_test {

constexpr const char* kChromium = "/usr/bin/chromium";

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class DevtoolsBrowser {
 public:
  ~DevtoolsBrowser() { Quit(); }

  // Starts the browser; false with *error.
  bool Start(const std::string& profile_dir, std::string* error) {
    // Its messages go to a file (a pipe nobody drains could stop it).
    const std::string log = profile_dir + ".log";
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log_fd < 0) return false;
    std::vector<std::string> args = {kChromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--disable-dev-shm-usage", "--remote-debugging-port=0",
                                     "--window-size=1400,1000", "--user-data-dir=" + profile_dir, "about:blank"};
    if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(log_fd, 2);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kChromium, argv.data());
      _exit(127);
    }
    close(log_fd);
    // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/ID"
    std::string seen, url;
    const int64_t end = NowMs() + 20000;
    while (url.empty() && NowMs() < end) {
      usleep(50000);
      std::ifstream in(log);
      seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      const size_t at = seen.find("ws://");
      if (at != std::string::npos && seen.find('\n', at) != std::string::npos)
        url = seen.substr(at, seen.find('\n', at) - at);
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
    }
    if (url.empty()) {
      *error = "Chromium gave no DevTools address: " + seen;
      return false;
    }
    const size_t host_at = 5, path_at = url.find('/', host_at);
    const std::string hostport = url.substr(host_at, path_at - host_at);
    const size_t colon = hostport.rfind(':');
    try {
      boost::asio::ip::tcp::resolver resolver(io_);
      auto found = resolver.resolve(hostport.substr(0, colon), hostport.substr(colon + 1));
      ws_ = std::make_unique<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>>(io_);
      boost::asio::connect(ws_->next_layer(), found);
      timeval tv{20, 0};  // no answer within 20 s: the test fails rather than hangs
      setsockopt(ws_->next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ws_->read_message_max(64 * 1024 * 1024);
      ws_->handshake(hostport, url.substr(path_at));
    } catch (const std::exception& e) {
      *error = std::string("cannot reach Chromium's DevTools: ") + e.what();
      return false;
    }
    return true;
  }

  // A command; its result (null when it failed: *error_text says why).
  nlohmann::json Call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                      const std::string& session = "", std::string* error_text = nullptr) {
    const int id = ++last_id_;
    nlohmann::json m = {{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) m["sessionId"] = session;
    try {
      ws_->text(true);
      ws_->write(boost::asio::buffer(m.dump()));
      for (;;) {
        boost::beast::flat_buffer b;
        ws_->read(b);
        auto reply = nlohmann::json::parse(boost::beast::buffers_to_string(b.data()), nullptr, false);
        if (!reply.is_object() || !reply.contains("id") || reply["id"] != id) continue;  // an event
        if (reply.contains("error")) {
          if (error_text) *error_text = reply["error"].dump();
          return nullptr;
        }
        return reply["result"];
      }
    } catch (const std::exception& e) {
      if (error_text) *error_text = e.what();
      return nullptr;
    }
  }

  // A new tab at `url`; its DevTools session.
  std::string NewTab(const std::string& url) {
    nlohmann::json t = Call("Target.createTarget", {{"url", url}});
    if (t.is_null()) return "";
    nlohmann::json s = Call("Target.attachToTarget", {{"targetId", t["targetId"]}, {"flatten", true}});
    if (s.is_null()) return "";
    const std::string session = s["sessionId"];
    targets_[session] = t["targetId"];
    Call("Page.enable", {}, session);
    Call("Runtime.enable", {}, session);
    return session;
  }

  // Closes the tab of `session`.
  void CloseTab(const std::string& session) {
    auto it = targets_.find(session);
    if (it == targets_.end()) return;
    Call("Target.closeTarget", {{"targetId", it->second}});
    targets_.erase(it);
  }

  // The value of a script in the tab (promises awaited).
  nlohmann::json Eval(const std::string& session, const std::string& script) {
    nlohmann::json r = Call("Runtime.evaluate",
                            {{"expression", script}, {"returnByValue", true}, {"awaitPromise", true}}, session);
    if (r.is_null() || r.contains("exceptionDetails") || !r["result"].contains("value")) return nullptr;
    return r["result"]["value"];
  }

  // Evaluates `script` until it is true (at most timeout_ms).
  bool WaitTrue(const std::string& session, const std::string& script, int timeout_ms = 10000) {
    const int64_t end = NowMs() + timeout_ms;
    do {
      nlohmann::json v = Eval(session, script);
      if (v.is_boolean() && v.get<bool>()) return true;
      usleep(30000);
    } while (NowMs() < end);
    return false;
  }

  void Navigate(const std::string& session, const std::string& url) {
    Call("Page.navigate", {{"url", url}}, session);
  }

  void Quit() {
    if (ws_) {
      boost::system::error_code ignored;
      ws_->next_layer().close(ignored);
      ws_.reset();
    }
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  boost::asio::io_context io_;
  std::unique_ptr<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> ws_;
  pid_t pid_ = -1;
  int last_id_ = 0;
  std::map<std::string, std::string> targets_;  // session -> target
};

}  // namespace web_test

}  // namespace vellomar
