// Whether a request is meant for this server and comes from its own page.
//
// The Host header must name this server: the address it listens on (any IP
// address when it listens on all of them), localhost, or a name the sysop gave
// (--host, and the host of each --origin). A page of another site whose name was
// made to point here (DNS rebinding) names that site in Host and is refused,
// whatever it sends along.
//
// A request that changes something (a sign-in, a WebSocket upgrade) must also
// carry an Origin of the server's own page, scheme, host and port alike:
// "http://" and the Host header (the server speaks plain HTTP), or one of the
// origins the sysop allows (--origin, for a reverse proxy that carries TLS). A
// page of another site that makes the browser connect here is turned away
// although the browser may carry the cookie along.
#pragma once

#include <string>
#include <vector>

namespace web {

// The name in a Host header, lower case, without the port or an IPv6 address's
// brackets ("[::1]:8023" -> "::1"); "" when the header is no host[:port].
std::string HostName(const std::string& host_header);

// True when `host_header` names this server listening on `listen_host` (an IP
// address) with the extra names `names`.
bool HostAllowed(const std::string& host_header, const std::string& listen_host, const std::vector<std::string>& names);

// True when `origin` ("http://host:port", "https://host") is allowed for a
// request whose Host header is `host`. A missing or "null" origin is not.
bool OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed);

}  // namespace web
