/*
 * Decides by comparing text and addresses whether a request's Host and Origin headers are
 * acceptable. HostName reduces a Host header to a bare name, which HostAllowed compares with the
 * permitted names and then with the listening address; OriginAllowed compares whole origins, port
 * included. No state is kept, and a header that cannot be read is refused.
 */
#include "tools/web/origin_check.h"

#include <algorithm>
#include <cctype>

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio/ip/address.hpp>

namespace web {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool Digits(const std::string& s) { return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

std::string HostName(const std::string& header) {
  const std::string h = Lower(header);
  if (h.empty()) return "";
  std::string name, port;
  if (h[0] == '[') {
    const size_t close = h.find(']');
    if (close == std::string::npos) return "";
    name = h.substr(1, close - 1);
    const std::string rest = h.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return "";
      port = rest.substr(1);
      if (!Digits(port)) return "";
    }
    // Parsed only to prove that it is an IPv6 address; the text is returned as it was written, in
    // lower case.
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(name, ec);
    if (ec) return "";
    return name;
  }
  // An IPv6 address without brackets fails here: "::1" splits at its first colon, and ":1" is no
  // port.
  const size_t colon = h.find(':');
  name = h.substr(0, colon);
  if (colon != std::string::npos && !Digits(h.substr(colon + 1))) return "";
  if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-_") != std::string::npos) return "";
  if (name.size() > 1 && name.back() == '.') name.pop_back();  // the fully qualified form of the same name
  return name;
}

bool HostAllowed(const std::string& header, const std::string& listen_host, const std::vector<std::string>& names) {
  const std::string name = HostName(header);
  if (name.empty()) return false;
  if (name == "localhost") return true;
  for (const std::string& n : names) {
    std::string allowed = Lower(n);
    if (allowed.size() > 1 && allowed.back() == '.') allowed.pop_back();
    if (allowed == name) return true;
  }
  boost::system::error_code ec;
  // Compared as addresses, not text, so "0:0:0:0:0:0:0:1" matches a server on "::1".
  const boost::asio::ip::address asked = boost::asio::ip::make_address(name, ec);
  if (ec) return false;  // a name nobody gave
  const boost::asio::ip::address own = boost::asio::ip::make_address(listen_host, ec);
  if (ec) return false;
  // Listening on every address: any address of this machine may be asked for; an
  // address cannot be rebound to another site as a name can.
  if (own.is_unspecified()) return true;
  return asked == own;
}

bool OriginAllowed(const std::string& origin_in, const std::string& host_in, const std::vector<std::string>& allowed) {
  const std::string origin = Lower(origin_in);
  if (origin.empty() || origin == "null") return false;
  for (const std::string& a : allowed)
    if (Lower(a) == origin) return true;
  if (origin.rfind("http://", 0) != 0) return false;  // this server speaks plain HTTP
  const std::string rest = origin.substr(7);
  const std::string host = Lower(host_in);
  if (rest.empty() || host.empty()) return false;
  if (rest.find_first_of("/?#@ ") != std::string::npos) return false;
  return rest == host;
}

}  // namespace web
