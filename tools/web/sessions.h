// The signed-in browsers of the web seat: a random session token per sign-in,
// handed to the browser in a cookie that scripts cannot read (HttpOnly), that no
// other site's page sends along (SameSite=Strict), and that ends after a time
// without use or at sign-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace web {

constexpr const char* kSessionCookie = "vellomar_session";

// The value of cookie `name` in a Cookie header ("" when it is not there).
std::string CookieValue(const std::string& cookie_header, const std::string& name);

// The Set-Cookie header's value for `token` (empty token: the cookie removed);
// `secure` adds Secure, for a server behind TLS.
std::string SessionCookie(const std::string& token, bool secure);

class Sessions {
 public:
  explicit Sessions(int64_t idle_limit_ms = 12 * 3600 * 1000, size_t max_sessions = 64)
      : idle_limit_ms_(idle_limit_ms), max_sessions_(max_sessions) {}

  // A new session's token (64 hex digits from the system's random source). The
  // oldest session goes when there are too many.
  std::string Start(int64_t now_ms);
  // True when `token` is a live session; its idle time starts again.
  bool Check(const std::string& token, int64_t now_ms);
  // True when `token` is a live session, without counting as a use (an open
  // WebSocket is looked at so, and closed when its session is over).
  bool Alive(const std::string& token, int64_t now_ms) const;
  void End(const std::string& token);
  size_t size() const { return last_use_.size(); }

 private:
  int64_t idle_limit_ms_;
  size_t max_sessions_;
  std::map<std::string, int64_t> last_use_;
};

}  // namespace web
