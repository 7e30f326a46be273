// Whether a request that changes something (a sign-in, a WebSocket upgrade) comes
// from the web seat's own page: its Origin header must name the host the browser
// asked for (the Host header), or one of the origins the sysop allows
// (--origin, for a reverse proxy that rewrites Host). A page of another site that
// makes the browser connect here is turned away although the browser may carry
// the cookie along.
#pragma once

#include <string>
#include <vector>

namespace web {

// True when `origin` ("http://host:port", "https://host") is allowed for a
// request whose Host header is `host`. A missing or "null" origin is not.
bool OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed);

}  // namespace web
