/*
 * Compares the Origin header, lowercased, first with the configured origins and then with the
 * request's own Host header, so a configured origin passes whatever Host says.
 */
#include "tools/web/origin_check.h"

#include <algorithm>
#include <cctype>

namespace web {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool OriginAllowed(const std::string& origin_in, const std::string& host_in, const std::vector<std::string>& allowed) {
  const std::string origin = Lower(origin_in);
  if (origin.empty() || origin == "null") return false;
  for (const std::string& a : allowed)
    if (Lower(a) == origin) return true;
  std::string rest;
  if (origin.rfind("http://", 0) == 0) rest = origin.substr(7);
  else if (origin.rfind("https://", 0) == 0) rest = origin.substr(8);
  else return false;
  const std::string host = Lower(host_in);
  if (rest.empty() || host.empty()) return false;
  if (rest.find_first_of("/?#@ ") != std::string::npos) return false;
  // The port takes part in the comparison but the scheme does not: "box:8023" matches only a Host
  // of "box:8023", under http and https alike.
  return rest == host;
}

}  // namespace web
