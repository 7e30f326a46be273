/*
 * Serves the web seat's pages, sign-in and WebSocket upgrades. Accept hands a socket to Take,
 * which books it in the connection table and starts an HttpSession; the session loops through
 * Read, Route and Send until an error or a reply without keep-alive. Passwords are checked on
 * worker threads, and the result is posted back to the connection's executor. An upgraded
 * connection leaves the table and is tracked as a WebSocket, which Sweep closes once its session
 * is over. Stop ends accepting, both timers and the connections.
 */
#include "tools/web/http_server.h"

#include <sodium.h>
#include <sys/resource.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <optional>

#include "tools/web/assets.h"
#include "tools/web/origin_check.h"
#include "tools/web/password_file.h"
#include "tools/web/web_log.h"
#include "tools/web/ws_session.h"

namespace web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// A request over either limit makes the read fail, and the connection is closed without an answer.
constexpr size_t kMaxHeader = 8 * 1024, kMaxBody = 4 * 1024;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kSweepEvery = std::chrono::seconds(1);

// The steady clock, so setting the system's time neither ends sessions nor shortens a lockout.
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
  // The first field of that name wins; a missing one gives an empty string. In
  // "a=1&password=p%2Bq+r" the value of password is "p+q r": %2B is 2*16+11 = 43, the plus sign,
  // and a bare plus is a blank. A percent sign without two hex digits after it is kept as it
  // stands.
  size_t at = 0;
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
    // After the last field this is one past the body's length, which ends the loop.
    at = end + 1;
  }
  return "";
}

// Covers the process's own limit (no_descriptors is EMFILE), the system-wide one and the kernel's
// lack of buffers or memory: in each case asking again at once would most likely fail the same
// way.
bool OutOfDescriptorsError(const boost::system::error_code& ec) {
  return ec == boost::asio::error::no_descriptors || ec.value() == ENFILE || ec.value() == ENOBUFS ||
         ec.value() == ENOMEM;
}

}  // namespace

// One HTTP connection, kept alive by the shared pointers in its pending handlers and jobs; the
// server holds only a weak one. When the last of them goes, the destructor gives the id back. An
// id_ of 0 means the server no longer counts this connection, and handlers that find it so stop.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, HttpServer* server, uint64_t id, std::string address, std::weak_ptr<bool> alive)
      : stream_(std::move(socket)), server_(server), id_(id), address_(std::move(address)), alive_(std::move(alive)) {}
  ~HttpSession() {
    // The last handler may be destroyed after the server, so server_ is touched only while alive_
    // still holds.
    if (id_ != 0 && !alive_.expired()) server_->Closed(id_);
  }

  void Run() { Read(); }
  // Gives way to a newer connection, or the server stops.
  void Evict() {
    // CloseConnection has already taken the id out of the table; clearing it first keeps the
    // destructor from reporting it again and makes pending handlers give up.
    id_ = 0;
    Shut();
  }

 private:
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  const ServerSettings& settings() const { return server_->settings(); }

  void Read() {
    if (id_ == 0) return;
    // Changes nothing on a new connection, which starts idle; after a reply it puts the connection
    // at the end of the idle line.
    server_->SetBusy(id_, false);
    // A parser reads one message only, so each request gets a new one. buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxBody);
    // This time also covers the wait between two requests on a kept connection, not only the
    // header's arrival.
    stream_.expires_after(std::chrono::milliseconds(settings().header_timeout_ms));
    auto self = shared_from_this();
    http::async_read_header(stream_, buffer_, *parser_, [self](beast::error_code ec, size_t) {
      if (ec || self->id_ == 0) return self->Shut();
      self->stream_.expires_after(std::chrono::milliseconds(self->settings().body_timeout_ms));
      http::async_read(self->stream_, self->buffer_, *self->parser_, [self](beast::error_code ec2, size_t) {
        if (ec2 || self->id_ == 0) return self->Shut();
        // Busy only once the whole body is in: a client that sends slowly stays idle and can be
        // made to give way.
        self->server_->SetBusy(self->id_, true);
        self->Route(self->parser_->release());
      });
    });
  }

  std::string SessionOf(const Request& r) {
    return CookieValue(std::string(r[http::field::cookie]), kSessionCookie);
  }
  bool SignedIn(const Request& r) { return server_->sessions().Check(SessionOf(r), NowMs()); }
  bool FromOurPage(const Request& r) {
    return OriginAllowed(std::string(r[http::field::origin]), std::string(r[http::field::host]),
                         settings().allowed_origins);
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
    // Sets the Content-Length from the body, so it has to come after the body is in place.
    res.prepare_payload();
    return res;
  }
  Response Text(const Request& r, http::status status, const std::string& text) {
    return Make(r, status, "text/plain; charset=utf-8", text + "\n");
  }
  Response Redirect(const Request& r, const std::string& to) {
    // With 303 the browser follows by GET, so reloading the page it lands on does not post the
    // form again.
    Response res = Make(r, http::status::see_other, "text/plain; charset=utf-8", "");
    res.set(http::field::location, to);
    return res;
  }
  Response File(const Request& r, const std::string& path, http::status status = http::status::ok) {
    const Asset* a = FindAsset(path);
    if (a == nullptr) return Text(r, http::status::not_found, "Not found.");
    Response res = Make(r, status, a->type, std::string(reinterpret_cast<const char*>(a->data), a->size));
    // Replaces the no-store set by Make: the icon alone may be cached, for one day (86400 s).
    if (path == "/favicon.ico") res.set(http::field::cache_control, "max-age=86400");
    return res;
  }
  Response TooMany(const Request& r, int retry_after_s, const std::string& text) {
    Response res = Text(r, http::status::too_many_requests, text);
    res.set(http::field::retry_after, std::to_string(retry_after_s));
    // Send closes the connection after a reply without keep-alive, so a refused client does not
    // keep its place.
    res.keep_alive(false);
    return res;
  }

  void Route(Request r) {
    const std::string target(r.target());
    // The query is cut off before the comparisons: "/login?wrong" is served as "/login". Without a
    // question mark, find gives npos and the whole target is kept.
    const std::string path = target.substr(0, target.find('?'));
    head_ = r.method() == http::verb::head;
    const bool get = r.method() == http::verb::get || head_;
    const bool post = r.method() == http::verb::post;

    // Comes before every route, so a request under a host name that is not accepted reaches
    // neither a page nor the sign-in.
    if (!HostAllowed(std::string(r[http::field::host]), settings().host, settings().allowed_hosts)) {
      Response res = Text(r, http::status::misdirected_request, "This server does not answer to that name.");
      res.keep_alive(false);
      return Send(std::move(res));
    }
    if (path == "/ws" && beast::websocket::is_upgrade(r)) {
      // All refusals have to come before the stream is moved into the WsSession; after that this
      // object can no longer answer.
      if (!FromOurPage(r)) return Send(Text(r, http::status::forbidden, "This page may not connect here."));
      if (!SignedIn(r)) return Send(Text(r, http::status::unauthorized, "Sign in first."));
      if (!server_->WebSocketRoom())
        return Send(Text(r, http::status::service_unavailable, "Too many browsers are connected."));
      // Clearing id_ afterwards keeps the destructor from giving the same id back a second time.
      server_->Closed(id_);  // a WebSocket from now on, counted as one
      id_ = 0;
      HttpServer* server = server_;
      // Copied out here because the request itself is moved into Run below.
      const std::string token = SessionOf(r);
      auto ws = std::make_shared<WsSession>(std::move(stream_), server->hub(), token, address_,
                                            [server, token] { return server->sessions().Check(token, NowMs()); });
      // Tracked before it runs, so that SignOut, Sweep and Stop can reach it from its first
      // moment.
      server->Track(ws);
      ws->Run(std::move(r));
      return;
    }
    if (path == "/login" && post) {
      if (!FromOurPage(r)) return Send(Text(r, http::status::forbidden, "This page may not sign in here."));
      return SignIn(std::move(r));
    }
    if (path == "/logout" && post) {
      if (!FromOurPage(r)) return Send(Text(r, http::status::forbidden, "This page may not sign out here."));
      const std::string token = SessionOf(r);
      // A session that is already over is not ended or logged again, but the cookie is emptied and
      // the browser sent to the sign-in page either way.
      if (server_->sessions().Alive(token, NowMs())) server_->SignOut(token, address_);
      Response res = Redirect(r, "/login");
      res.set(http::field::set_cookie, SessionCookie("", settings().secure_cookie));
      return Send(std::move(res));
    }
    // The POST routes were handled above, so what is left here must be GET or HEAD; a POST to
    // another path ends here too.
    if (!get) return Send(Text(r, http::status::method_not_allowed, "Not allowed."));
    if (path == "/") return Send(SignedIn(r) ? File(r, "/index.html") : Redirect(r, "/login"));
    if (path == "/login") return Send(File(r, "/login.html"));
    if (path == "/app.js" || path == "/screen.js" || path == "/style.css" || path == "/font.bin" ||
        path == "/font8.bin" ||
        path == "/favicon.ico")
      return Send(File(r, path));
    return Send(Text(r, http::status::not_found, "Not found."));
  }

  // The password is looked at only when the limits allow an attempt, and then on
  // a worker thread; the answer comes back to this connection's executor.
  void SignIn(Request r) {
    // Ask fills this with the seconds to wait when it refuses; they go into the text and the
    // Retry-After header.
    int retry = 1;
    switch (server_->gate().Ask(address_, NowMs(), &retry)) {
      case SignInGate::Answer::kAdmit:
        break;
      case SignInGate::Answer::kLockedOut:
        return Send(TooMany(r, retry, "Too many wrong passwords from your address; try again in " +
                                          std::to_string(retry) + " seconds."));
      case SignInGate::Answer::kTooMany:
        return Send(TooMany(r, retry, "Too many sign-in attempts; try again in " + std::to_string(retry) +
                                          " seconds."));
    }
    // Shared, so that the worker's job and the refusal path below wipe the same buffer, whichever
    // of them comes to run.
    auto password = std::make_shared<std::string>(FormValue(r.body(), "password"));
    // The request is kept in pending_ until the answer is sent; its body must not hold the
    // password that long.
    sodium_memzero(r.body().data(), r.body().size());
    // The reply is built later from this request's version and keep-alive wish.
    pending_ = std::move(r);
    auto exec = stream_.get_executor();
    std::shared_ptr<HttpSession> self = shared_from_this();
    // A copy of its own for the job, so the worker thread does not read the server's settings.
    const std::string hash = settings().password_hash;
    // The worker only verifies and wipes. The gate, the sessions and the socket are left to
    // SignInChecked on the connection's executor. The connection stays busy meanwhile, so it is
    // not picked as an idle one to give way.
    const bool posted = server_->workers().Post([self, exec, hash, password]() mutable {
      const bool ok = VerifyPassword(hash, *password);
      sodium_memzero(password->data(), password->size());
      // This thread lets go of the connection: it lives on in the event loop only.
      boost::asio::post(exec, [s = std::move(self), ok] { s->SignInChecked(ok); });
    });
    // The queue was full or stopping and the job will not run, so the password is wiped here and
    // the client told to come back in a second.
    if (!posted) {
      sodium_memzero(password->data(), password->size());
      Send(TooMany(pending_, 1, "The server is busy checking other sign-ins; try again in a moment."));
    }
  }

  void SignInChecked(bool ok) {
    if (id_ == 0) return;  // gave way meanwhile
    const Request& r = pending_;
    if (ok) {
      server_->gate().Succeeded(address_);
      const std::string token = server_->sessions().Start(NowMs());
      LogLine("signed in from " + address_);
      Response res = Redirect(r, "/");
      res.set(http::field::set_cookie, SessionCookie(token, settings().secure_cookie));
      return Send(std::move(res));
    }
    int in_row = 0;
    // The failure is counted before the delay below starts, so attempts made on other connections
    // during the wait already meet the new count.
    const bool locked = server_->gate().Failed(address_, NowMs(), &in_row);
    LogLine("wrong password from " + address_ + " (" + std::to_string(in_row) + " in a row)");
    if (locked)
      LogLine("sign-ins from " + address_ + " locked out for " +
              std::to_string(server_->gate().limits().lock_ms / 1000) + " s after " + std::to_string(in_row) +
              " wrong passwords in a row");
    // The answer waits, so that guessing is slow; other browsers are served meanwhile.
    auto self = shared_from_this();
    // The handler holds the timer as well as the session; without that the timer would be
    // destroyed on return and the wait cancelled.
    auto timer = std::make_shared<boost::asio::steady_timer>(stream_.get_executor());
    timer->expires_after(std::chrono::milliseconds(settings().failed_sign_in_delay_ms));
    timer->async_wait([self, timer](const boost::system::error_code&) {
      self->Send(self->Redirect(self->pending_, "/login?wrong"));
    });
  }

  void Send(Response res) {
    // The connection gave way or the server stopped while the answer was being made: it is
    // dropped.
    if (id_ == 0) return;
    if (head_) {
      // The length GET would send, and nothing after the header.
      const size_t length = res.body().size();
      res.body().clear();
      res.content_length(length);
    }
    auto self = shared_from_this();
    // async_write keeps only a reference to the message, so the handler holds it until the last
    // byte is out.
    auto held = std::make_shared<Response>(std::move(res));
    stream_.expires_after(std::chrono::milliseconds(settings().write_timeout_ms));
    http::async_write(stream_, *held, [self, held](beast::error_code ec, size_t) {
      if (ec || !held->keep_alive()) return self->Shut();
      // The next request is read only after this reply is written, so replies keep the order of
      // the requests.
      self->Read();
    });
  }

  void Shut() {
    // Errors do not matter here: the other side may be gone already, and the stream is closed in
    // any case.
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  HttpServer* server_;
  uint64_t id_;
  std::string address_;
  std::weak_ptr<bool> alive_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // The sign-in request being checked, its body wiped; SignInChecked and the delayed answer read
  // it.
  Request pending_;
  bool head_ = false;
};

// Half of what the reserve leaves, from 16 to 512. A limit of 1024 gives (1024 - 320) / 2 = 352;
// up to 352 descriptors give the least, 16; from 1344 on it is 512. The early return also keeps
// the subtraction from wrapping below zero.
size_t ConnectionsFor(size_t limit) {
  // The doors (up to 225 nodes), the WebSockets, the password checks and the
  // program's own files come first.
  constexpr size_t kReserved = 320;
  if (limit <= kReserved + 32) return 16;
  return std::min<size_t>((limit - kReserved) / 2, 512);
}

namespace {

size_t DescriptorLimit() {
  rlimit r{};
  // With no limit, or when it cannot be read, 1024 is assumed, which leads to 352 connections.
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<size_t>(r.rlim_cur);
}

size_t TotalOf(const ServerSettings& s) {
  // A configured number is taken as it is; 0 means derived from the descriptor limit.
  return s.max_connections != 0 ? s.max_connections : ConnectionsFor(DescriptorLimit());
}

}  // namespace

// The parameter is moved into settings_, so everything after it has to read settings_. One address
// may hold three quarters of the total but at least 8: of 352 that is 264, of 16 it is 12.
HttpServer::HttpServer(boost::asio::io_context& io, WebHub* hub, ServerSettings settings)
    : io_(io),
      hub_(hub),
      settings_(std::move(settings)),
      sessions_(settings_.session_idle_ms),
      gate_(settings_.limits),
      workers_(std::make_unique<CheckWorkers>(settings_.check_threads, settings_.check_queue)),
      table_(TotalOf(settings_), std::max<size_t>(8, TotalOf(settings_) * 3 / 4)),
      acceptor_(io),
      accept_timer_(io),
      sweep_timer_(io) {}

HttpServer::~HttpServer() {
  *alive_ = false;
  // Sessions destroyed from here on find the token expired and leave the server alone.
  alive_.reset();
  workers_.reset();  // the checks in progress end before the server's state goes
}

bool HttpServer::Listen(std::string* error) {
  boost::system::error_code ec;
  // Takes numeric addresses only; a host name is not looked up and gives the error below.
  const auto address = boost::asio::ip::make_address(settings_.host, ec);
  if (ec) {
    *error = "\"" + settings_.host + "\" is no IP address to listen on";
    return false;
  }
  const tcp::endpoint at(address, settings_.port);
  acceptor_.open(at.protocol(), ec);
  // Lets a restarted server bind while old connections of the port still linger in the kernel.
  // Each step runs only if the ones before it worked, so ec keeps the first failure.
  if (!ec) acceptor_.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " + ec.message();
    return false;
  }
  Accept();
  Sweep();
  return true;
}

unsigned short HttpServer::port() const {
  boost::system::error_code ec;
  // Asked of the socket, not the settings: with port 0 the kernel picks one, and this is how to
  // learn it.
  return acceptor_.local_endpoint(ec).port();
}

void HttpServer::Accept() {
  // Several paths call this, so accepting_ keeps a second accept from being started beside a
  // pending one, and paused_ holds it back while descriptors are short.
  if (stopped_ || accepting_ || paused_) return;
  accepting_ = true;
  // Each connection gets a strand of its own, so its handlers never run at the same time as one
  // another.
  acceptor_.async_accept(boost::asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    accepting_ = false;
    if (ec == boost::asio::error::operation_aborted || stopped_) return;
    if (OutOfDescriptorsError(ec)) return OutOfDescriptors();
    if (!ec) Take(std::move(socket));
    Accept();
  });
}

// No descriptor left for a new connection: the connection idle longest gives its
// own up and the next one is taken in its place at once; with none idle,
// accepting waits until a connection closes (or a moment passes), instead of
// asking the kernel again and again.
void HttpServer::OutOfDescriptors() {
  // Logged once in the server's life, as the shortage can come back many times a second.
  if (!said_out_of_descriptors_) {
    LogLine("out of file descriptors: new connections wait until one is free (raise the limit, ulimit -n)");
    said_out_of_descriptors_ = true;
  }
  if (const uint64_t idle = table_.LongestIdle()) {
    CloseConnection(idle);  // its descriptor is free now
    boost::asio::post(io_, [this] { Accept(); });
    return;
  }
  paused_ = true;
  accept_timer_.expires_after(kAcceptPause);
  // The error is not looked at on purpose: Closed cancels the timer to resume early, and a
  // cancelled wait has to accept just like one that ran out.
  accept_timer_.async_wait([this](const boost::system::error_code&) {
    if (stopped_) return;
    paused_ = false;
    Accept();
  });
}

void HttpServer::Take(tcp::socket socket) {
  boost::system::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  const std::string address = AttemptAddress(peer.address().to_string());
  std::vector<uint64_t> give_way;
  const uint64_t id = table_.Open(address, &give_way);
  // The table has forgotten these already; this closes their sockets, and it is done before the
  // new connection starts.
  for (uint64_t old : give_way) CloseConnection(old);
  if (id == 0) {
    socket.close(ec);  // every connection is busy answering: this one waits for nobody
    return;
  }
  auto session = std::make_shared<HttpSession>(std::move(socket), this, id, address, alive_);
  // A weak reference: the map must not keep a finished session alive, or its destructor would
  // never give the id back.
  connections_[id] = session;
  session->Run();
}

void HttpServer::CloseConnection(uint64_t id) {
  // Does nothing when Open has already forgotten the id, so both callers, with and without that
  // step, can use this.
  table_.Close(id);
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  std::shared_ptr<HttpSession> s = it->second.lock();
  connections_.erase(it);
  if (s) s->Evict();
}

void HttpServer::Closed(uint64_t id) {
  table_.Close(id);
  connections_.erase(id);
  if (paused_ && !stopped_) accept_timer_.cancel();  // a descriptor is free: accept again
}

bool HttpServer::WebSocketRoom() {
  // WebSockets do not report their end here; their places come free when the expired references
  // are dropped, which has to happen before counting.
  std::erase_if(sockets_, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
  return sockets_.size() < settings_.max_websockets;
}

bool HttpServer::Track(const std::shared_ptr<WsSession>& ws) {
  if (!WebSocketRoom()) return false;
  sockets_.push_back(ws);
  return true;
}

void HttpServer::SignOut(const std::string& token, const std::string& address) {
  // One session may have several WebSockets, for example from two tabs; all that carry this token
  // are closed, not only the one of the page that signed out.
  sessions_.End(token);
  LogLine("signed out from " + address);
  for (auto& w : sockets_)
    if (auto ws = w.lock(); ws && ws->session_token() == token) ws->Close();
}

// Each WebSocket whose session is over (idle too long, or pushed out by newer
// sign-ins) is closed.
void HttpServer::Sweep() {
  if (stopped_) return;
  const int64_t now = NowMs();
  for (auto& w : sockets_) {
    if (auto ws = w.lock(); ws && !ws->closed() && !sessions_.Alive(ws->session_token(), now)) {
      LogLine("session of " + ws->address() + " ended (not used for " +
              std::to_string(settings_.session_idle_ms / 1000) + " s, or signed in too often since)");
      ws->Close();
    }
  }
  // Sockets that are gone are dropped here as well, so the list shrinks even when no new browser
  // connects.
  std::erase_if(sockets_, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
  sweep_timer_.expires_after(kSweepEvery);
  sweep_timer_.async_wait([this](const boost::system::error_code& ec) {
    // A cancelled wait comes with an error and ends the chain of sweeps.
    if (!ec) Sweep();
  });
}

void HttpServer::Stop() {
  // Set first, so that handlers still pending find it and do not start accepting or sweeping
  // again.
  stopped_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  accept_timer_.cancel();
  sweep_timer_.cancel();
  for (auto& w : sockets_)
    if (auto ws = w.lock()) ws->Close();
  sockets_.clear();
  // The ids are copied first because CloseConnection erases from connections_, which would spoil a
  // loop running over that map.
  std::vector<uint64_t> ids;
  for (const auto& [id, w] : connections_) ids.push_back(id);
  for (uint64_t id : ids) CloseConnection(id);
}

}  // namespace web
