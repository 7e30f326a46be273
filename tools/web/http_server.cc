/*
 * Serves the web seat over HTTP: sign-in, sign-out, the embedded files of the page, and WebSocket
 * upgrades, which are handed over to a WsSession. A connection reads one request, routes it, sends
 * the answer and reads again, until an error or an answer without keep-alive closes it. The server
 * holds what connections share: settings, sign-ins, the hub and the list of WebSockets, through
 * which signing out and stopping close them. Connections keep a bare pointer to the server, so it
 * must outlive them.
 */
#include "tools/web/http_server.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>

#include "tools/web/assets.h"
#include "tools/web/origin_check.h"
#include "tools/web/password_file.h"
#include "tools/web/ws_session.h"

namespace web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

constexpr size_t kMaxHeader = 8 * 1024, kMaxBody = 4 * 1024;
constexpr auto kRequestTime = std::chrono::seconds(30);

// A steady clock, so a change of the system's time does not shift a sign-in's age; Start and Check
// must both get this time.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `name` in a form body (application/x-www-form-urlencoded).
std::string FormValue(const std::string& body, const std::string& name) {
  size_t at = 0;
  // Parts are cut at '&' before decoding, so a value may hold %26. The first match wins, and a
  // missing field reads like an empty one. In "a=1&password=x%2By+z" the first part has another
  // name, at moves to 4, and the second part gives "x+y z".
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string part = body.substr(at, end - at);
    const size_t eq = part.find('=');
    if (eq != std::string::npos && part.compare(0, eq, name) == 0 && eq == name.size()) {
      std::string out;
      for (size_t i = eq + 1; i < part.size(); ++i) {
        if (part[i] == '+') {
          out += ' ';
        } else if (part[i] == '%' && i + 2 < part.size() && HexValue(part[i + 1]) >= 0 && HexValue(part[i + 2]) >= 0) {
          out += static_cast<char>(HexValue(part[i + 1]) * 16 + HexValue(part[i + 2]));
          i += 2;
        } else {
          out += part[i];
        }
      }
      return out;
    }
    at = end + 1;
  }
  return "";
}

// Kept alive only by the shared pointers in its pending handlers: once a handler starts nothing
// new, the session goes.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, HttpServer* server) : stream_(std::move(socket)), server_(server) {}

  void Run() { Read(); }

 private:
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  void Read() {
    // A Beast parser serves one message, so each request gets a new one; buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxBody);
    // Send sets no deadline of its own, so these 30 seconds cover the wait for a request, its
    // arrival and the answer.
    stream_.expires_after(kRequestTime);
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, size_t) {
      if (ec) {
        self->Shut();
        return;
      }
      self->Route(self->parser_->release());
    });
  }

  std::string SessionOf(const Request& r) {
    return CookieValue(std::string(r[http::field::cookie]), kSessionCookie);
  }
  bool SignedIn(const Request& r) { return server_->sessions().Check(SessionOf(r), NowMs()); }
  bool FromOurPage(const Request& r) {
    return OriginAllowed(std::string(r[http::field::origin]), std::string(r[http::field::host]),
                         server_->settings().allowed_origins);
  }

  Response Make(const Request& r, http::status status, const std::string& type, std::string body) {
    Response res{status, r.version()};
    res.set(http::field::server, "vellomar-web");
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    res.set("Referrer-Policy", "same-origin");  // "no-referrer" would make the forms' Origin "null"
    res.set("Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
            "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    res.keep_alive(r.keep_alive());
    res.body() = std::move(body);
    // Sets Content-Length from the body, so it comes after the body is in place.
    res.prepare_payload();
    return res;
  }
  Response Text(const Request& r, http::status status, const std::string& text) {
    return Make(r, status, "text/plain; charset=utf-8", text + "\n");
  }
  Response Redirect(const Request& r, const std::string& to) {
    // 303 makes the browser fetch the new place with GET, also after a POST.
    Response res = Make(r, http::status::see_other, "text/plain; charset=utf-8", "");
    res.set(http::field::location, to);
    return res;
  }
  Response File(const Request& r, const std::string& path, http::status status = http::status::ok) {
    const Asset* a = FindAsset(path);
    if (a == nullptr) return Text(r, http::status::not_found, "Not found.");
    return Make(r, status, a->type, std::string(reinterpret_cast<const char*>(a->data), a->size));
  }

  void Route(Request r) {
    const std::string target(r.target());
    // Without a '?' find gives npos and the whole target is the path; "/login?wrong" becomes
    // "/login".
    const std::string path = target.substr(0, target.find('?'));
    const bool get = r.method() == http::verb::get || r.method() == http::verb::head;
    const bool post = r.method() == http::verb::post;

    if (path == "/ws" && beast::websocket::is_upgrade(r)) {
      // Browsers let a page of any site open a WebSocket to any host, so the origin is checked as
      // well as the sign-in.
      if (!FromOurPage(r)) return Send(Text(r, http::status::forbidden, "This page may not connect here."));
      if (!SignedIn(r)) return Send(Text(r, http::status::unauthorized, "Sign in first."));
      // The stream moves to the WebSocket, so this session must not use it again; it starts
      // nothing more and goes. The token is read here, before r is moved away.
      auto ws = std::make_shared<WsSession>(std::move(stream_), server_->hub(), SessionOf(r));
      server_->Track(ws);
      ws->Run(std::move(r));
      return;
    }
    if (path == "/login" && post) {
      if (!FromOurPage(r)) return Send(Text(r, http::status::forbidden, "This page may not sign in here."));
      if (!VerifyPassword(server_->settings().password_hash, FormValue(r.body(), "password"))) {
        // The answer waits, so that guessing is slow; other browsers are served meanwhile.
        auto self = shared_from_this();
        auto timer = std::make_shared<boost::asio::steady_timer>(stream_.get_executor());
        timer->expires_after(std::chrono::milliseconds(server_->settings().failed_sign_in_delay_ms));
        // The answer is made from the request when the timer fires, so the handler holds the
        // request, the timer and the session until then.
        auto req = std::make_shared<Request>(std::move(r));
        timer->async_wait([self, timer, req](const boost::system::error_code&) {
          self->Send(self->Redirect(*req, "/login?wrong"));
        });
        return;
      }
      const std::string token = server_->sessions().Start(NowMs());
      Response res = Redirect(r, "/");
      res.set(http::field::set_cookie, SessionCookie(token, server_->settings().secure_cookie));
      return Send(std::move(res));
    }
    if (path == "/logout" && post) {
      if (!FromOurPage(r)) return Send(Text(r, http::status::forbidden, "This page may not sign out here."));
      server_->SignOut(SessionOf(r));
      Response res = Redirect(r, "/login");
      res.set(http::field::set_cookie, SessionCookie("", server_->settings().secure_cookie));
      return Send(std::move(res));
    }
    if (!get) return Send(Text(r, http::status::method_not_allowed, "Not allowed."));
    if (path == "/") return Send(SignedIn(r) ? File(r, "/index.html") : Redirect(r, "/login"));
    if (path == "/login") return Send(File(r, "/login.html"));
    // Only these names are served: a request for "/index.html" is not found, so that page comes
    // only through "/" and its sign-in check.
    if (path == "/app.js" || path == "/screen.js" || path == "/style.css" || path == "/font.bin")
      return Send(File(r, path));
    return Send(Text(r, http::status::not_found, "Not found."));
  }

  void Send(Response res) {
    auto self = shared_from_this();
    // async_write keeps only a reference, so the handler holds the answer until it is sent.
    auto held = std::make_shared<Response>(std::move(res));
    http::async_write(stream_, *held, [self, held](beast::error_code ec, size_t) {
      if (ec || !held->keep_alive()) {
        self->Shut();
        return;
      }
      self->Read();
    });
  }

  void Shut() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  HttpServer* server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

HttpServer::HttpServer(boost::asio::io_context& io, WebHub* hub, ServerSettings settings)
    : io_(io), hub_(hub), settings_(std::move(settings)), acceptor_(io) {}

bool HttpServer::Listen(std::string* error) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(settings_.host, ec);
  if (ec) {
    *error = "\"" + settings_.host + "\" is no IP address to listen on";
    return false;
  }
  const tcp::endpoint at(address, settings_.port);
  acceptor_.open(at.protocol(), ec);
  // Each step runs only if those before it worked, so ec keeps the first error. Address reuse lets
  // a restarted server bind while connections of the last run linger.
  if (!ec) acceptor_.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " + ec.message();
    return false;
  }
  Accept();
  return true;
}

// The port really bound, which differs from the settings when they ask for port 0.
unsigned short HttpServer::port() const {
  boost::system::error_code ec;
  return acceptor_.local_endpoint(ec).port();
}

void HttpServer::Accept() {
  // A strand for each connection keeps its handlers from running at the same time, even if several
  // threads run io_.
  acceptor_.async_accept(boost::asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    // The acceptor was closed, as Stop does. Another error costs one connection, and accepting
    // goes on.
    if (ec == boost::asio::error::operation_aborted) return;
    if (!ec) std::make_shared<HttpSession>(std::move(socket), this)->Run();
    Accept();
  });
}

void HttpServer::Track(const std::shared_ptr<WsSession>& ws) {
  // The list does not keep connections alive; entries of those that are gone are swept out here,
  // when a new one comes.
  std::erase_if(sockets_, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
  sockets_.push_back(ws);
}

void HttpServer::SignOut(const std::string& token) {
  // The session ends first, so that the token is no longer good for a new socket; then the open
  // ones that came with it are closed, and there may be several.
  sessions_.End(token);
  for (auto& w : sockets_)
    if (auto ws = w.lock(); ws && ws->session_token() == token) ws->Close();
}

void HttpServer::Stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  for (auto& w : sockets_)
    if (auto ws = w.lock()) ws->Close();
  sockets_.clear();
}

}  // namespace web
