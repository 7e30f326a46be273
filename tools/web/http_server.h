// The web seat's HTTP side (Boost.Beast): the sign-in, the page's files and the
// upgrade to the WebSocket that carries the screens and keys (ws_session.h).
//
//   GET  /            the page (signed in) or a redirect to /login
//   GET  /login       the sign-in form;  POST /login  password=...
//   POST /logout      ends the session
//   GET  /app.js, /screen.js, /style.css, /font.bin, /favicon.ico   the page's files
//   GET  /ws          the WebSocket: only with a live session cookie and an
//                     Origin of this server's own page (origin_check.h)
// HEAD is answered as GET without the body. Every request must name this server
// in its Host header (origin_check.h), or it is answered 421 and nothing else.
//
// What it holds up against: the password is checked on worker threads
// (check_workers.h), never on the event loop, and only as often as the sign-in
// limits allow (sign_in_gate.h; over them: 429 at once); connections are counted
// (connection_table.h) and a request must come whole in time (headers 10 s from
// the connection or the last answer, the body 5 s more; headers over 8 KB, bodies
// over 4 KB end it); when the process runs out of descriptors, accepting pauses
// until one is free. An open WebSocket ends when its session does.
#pragma once

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/web/check_workers.h"
#include "tools/web/connection_table.h"
#include "tools/web/sessions.h"
#include "tools/web/sign_in_gate.h"
#include "tools/web/web_hub.h"

namespace web {

class WsSession;
class HttpSession;

struct ServerSettings {
  std::string host = "127.0.0.1";
  unsigned short port = 8023;
  std::string password_hash;
  std::vector<std::string> allowed_origins;  // besides the server's own
  std::vector<std::string> allowed_hosts;    // names for the Host header besides the address
  bool secure_cookie = false;                // Secure on the cookie (behind TLS)
  int failed_sign_in_delay_ms = 1000;        // the answer to a wrong password waits
  int64_t session_idle_ms = 12 * 3600 * 1000;
  SignInLimits limits;
  size_t max_connections = 0;  // HTTP connections at once; 0: from the descriptor limit
  size_t max_websockets = 64;
  int header_timeout_ms = 10'000, body_timeout_ms = 5'000, write_timeout_ms = 10'000;
  size_t check_threads = 2, check_queue = 4;
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, WebHub* hub, ServerSettings settings);
  ~HttpServer();
  // Binds and listens; false with *error.
  bool Listen(std::string* error);
  unsigned short port() const;
  void Stop();

  Sessions& sessions() { return sessions_; }
  const ServerSettings& settings() const { return settings_; }
  WebHub* hub() { return hub_; }
  SignInGate& gate() { return gate_; }
  CheckWorkers& workers() { return *workers_; }
  // A browser's WebSocket, closed when its session ends; false when there are
  // too many already.
  bool Track(const std::shared_ptr<WsSession>& ws);
  bool WebSocketRoom();
  // Ends the session `token` (signed out from `address`) and closes its WebSockets.
  void SignOut(const std::string& token, const std::string& address);

  // The HTTP connections' side: a request is being answered, or not.
  void SetBusy(uint64_t id, bool busy) { table_.SetBusy(id, busy); }
  // The connection `id` is gone (or became a WebSocket).
  void Closed(uint64_t id);

 private:
  void Accept();
  void Take(boost::asio::ip::tcp::socket socket);
  void OutOfDescriptors();
  void CloseConnection(uint64_t id);
  void Sweep();

  boost::asio::io_context& io_;
  WebHub* hub_;
  ServerSettings settings_;
  Sessions sessions_;
  SignInGate gate_;
  std::unique_ptr<CheckWorkers> workers_;
  ConnectionTable table_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer accept_timer_, sweep_timer_;
  bool accepting_ = false, paused_ = false, stopped_ = false, said_out_of_descriptors_ = false;
  std::map<uint64_t, std::weak_ptr<HttpSession>> connections_;
  std::vector<std::weak_ptr<WsSession>> sockets_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The connections a server takes at once under a descriptor limit of `limit`:
// room is left for the doors' sockets, the WebSockets and the program's own.
size_t ConnectionsFor(size_t descriptor_limit);

}  // namespace web
