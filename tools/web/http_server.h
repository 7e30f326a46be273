// The web seat's HTTP side (Boost.Beast): the sign-in, the page's files and the
// upgrade to the WebSocket that carries the screens and keys (ws_session.h).
//
//   GET  /            the page (signed in) or a redirect to /login
//   GET  /login       the sign-in form;  POST /login  password=...
//   POST /logout      ends the session
//   GET  /app.js, /screen.js, /style.css, /font.bin   the page's files
//   GET  /ws          the WebSocket: only with a live session cookie and an
//                     Origin of this server's own page (origin_check.h)
// Requests are small and short: headers over 8 KB, bodies over 4 KB or a request
// that takes over 30 seconds end the connection.
#pragma once

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tools/web/sessions.h"
#include "tools/web/web_hub.h"

namespace web {

class WsSession;

struct ServerSettings {
  std::string host = "127.0.0.1";
  unsigned short port = 8023;
  std::string password_hash;
  std::vector<std::string> allowed_origins;  // besides the server's own
  bool secure_cookie = false;                // Secure on the cookie (behind TLS)
  int failed_sign_in_delay_ms = 1000;        // the answer to a wrong password waits
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, WebHub* hub, ServerSettings settings);
  // Binds and listens; false with *error.
  bool Listen(std::string* error);
  unsigned short port() const;
  void Stop();

  Sessions& sessions() { return sessions_; }
  const ServerSettings& settings() const { return settings_; }
  WebHub* hub() { return hub_; }
  // A browser's WebSocket, closed when its session ends.
  void Track(const std::shared_ptr<class WsSession>& ws);
  // Ends the session `token` and closes its WebSockets.
  void SignOut(const std::string& token);

 private:
  void Accept();

  boost::asio::io_context& io_;
  WebHub* hub_;
  ServerSettings settings_;
  Sessions sessions_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<std::weak_ptr<WsSession>> sockets_;
};

}  // namespace web
