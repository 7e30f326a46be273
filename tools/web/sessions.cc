/*
 * Keeps sign-ins in a map from session token to time of last use, and reads and writes the cookie
 * that carries the token. Start adds an entry, Check renews it, Alive only looks, and End removes
 * it. The times passed in must come from one clock, since idle time is their difference.
 */
#include "tools/web/sessions.h"

#include <sodium.h>

#include <algorithm>

namespace web {

std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    const size_t first = part.find_first_not_of(' ');
    part = first == std::string::npos ? "" : part.substr(first);
    const size_t eq = part.find('=');
    // The whole name must match, so a cookie whose name merely begins with `name` is passed over;
    // the first match wins.
    if (eq != std::string::npos && part.compare(0, eq, name) == 0 && eq == name.size()) {
      std::string value = part.substr(eq + 1);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    }
    at = end + 1;
  }
  return "";
}

std::string SessionCookie(const std::string& token, bool secure) {
  std::string c = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
  if (token.empty()) c += "; Max-Age=0";
  if (secure) c += "; Secure";
  return c;
}

std::string Sessions::Start(int64_t now_ms) {
  if (sodium_init() < 0) return "";
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  // Room is made before the insert. Check moves the stored time, so the least recently used
  // session goes, not the first one started.
  while (last_use_.size() >= max_sessions_) {
    auto oldest = std::min_element(last_use_.begin(), last_use_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    last_use_.erase(oldest);
  }
  last_use_[hex] = now_ms;
  return hex;
}

bool Sessions::Check(const std::string& token, int64_t now_ms) {
  if (token.size() != 64) return false;
  auto it = last_use_.find(token);
  if (it == last_use_.end()) return false;
  // Exactly at the limit is still live: with 12 hours, 43,200,000 ms passes and 43,200,001 does
  // not.
  if (now_ms - it->second > idle_limit_ms_) {
    last_use_.erase(it);
    return false;
  }
  it->second = now_ms;
  return true;
}

// An expired entry is left in the map here; Check, End or the eviction in Start removes it.
bool Sessions::Alive(const std::string& token, int64_t now_ms) const {
  auto it = last_use_.find(token);
  return it != last_use_.end() && now_ms - it->second <= idle_limit_ms_;
}

void Sessions::End(const std::string& token) { last_use_.erase(token); }

}  // namespace web
