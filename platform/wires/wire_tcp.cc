// The door's own TCP connections: `tcp:HOST:PORT` connects out when the port is
// attached, `listen:HOST:PORT` waits for the first caller on that address (for
// trying the door by hand) and then stops listening. Either connection then runs
// on the socket wire of wire_fd.cc as the door's own: a hang-up (DTR dropped) or
// the end of the program sends every byte and a FIN and closes the socket.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/wires/wires.h"

namespace pc {
namespace {

// How long a connection to a silent host is tried before giving up.
constexpr int kConnectTimeoutMs = 10000;
// While listening: how often the door asks whether to go on waiting.
constexpr int kWaitStepMs = 50;

std::string Address(const std::string& host, const std::string& port) {
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + port;
}

struct AddressList {
  addrinfo* list = nullptr;
  ~AddressList() {
    if (list) freeaddrinfo(list);
  }
};

bool Resolve(const std::string& host, const std::string& port, bool passive, AddressList* out,
             std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  bool any = passive && (host.empty() || host == "*");
  int rc = getaddrinfo(any ? nullptr : host.c_str(), port.c_str(), &hints, &out->list);
  if (rc != 0) {
    *error = "can't find " + Address(host, port) + ": " + gai_strerror(rc);
    return false;
  }
  return true;
}

// Connects `fd` (non-blocking) within the time-out; returns 0 or the error number.
int ConnectWithin(int fd, const addrinfo* a) {
  if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int rc;
  do {
    rc = poll(&p, 1, kConnectTimeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return ETIMEDOUT;
  if (rc < 0) return errno;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

std::unique_ptr<Wire> OpenTcpWire(const std::string& host, const std::string& port,
                                  std::string* error) {
  AddressList addresses;
  if (!Resolve(host, port, false, &addresses, error)) return nullptr;
  int last_error = ECONNREFUSED;
  for (addrinfo* a = addresses.list; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    int err = ConnectWithin(fd, a);
    if (err == 0) return OpenSocketWire(fd, SocketEnd::kOwned, error);
    last_error = err;
    close(fd);
  }
  *error = "can't connect to " + Address(host, port) + ": " + strerror(last_error);
  return nullptr;
}

std::unique_ptr<Wire> OpenListenWire(const std::string& host, const std::string& port,
                                     std::string* error,
                                     const std::function<void(int port)>& listening,
                                     const std::function<bool(std::string* error)>& wait) {
  AddressList addresses;
  if (!Resolve(host, port, true, &addresses, error)) return nullptr;
  int listener = -1;
  int last_error = EADDRNOTAVAIL;
  for (addrinfo* a = addresses.list; a && listener < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) {
      listener = fd;
    } else {
      last_error = errno;
      close(fd);
    }
  }
  if (listener < 0) {
    *error = "can't listen on " + Address(host, port) + ": " + strerror(last_error);
    return nullptr;
  }
  if (listening) {
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len);
    int bound_port = bound.ss_family == AF_INET6
                         ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    listening(bound_port);
  }
  // Waiting in short steps, so that the sysop can give up (see `wait`).
  for (;;) {
    if (wait && !wait(error)) {
      close(listener);
      return nullptr;
    }
    pollfd p{listener, POLLIN, 0};
    int rc = poll(&p, 1, wait ? kWaitStepMs : -1);
    if (rc > 0 || (rc < 0 && errno != EINTR)) break;
  }
  int fd;
  do {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  int accept_error = errno;
  close(listener);
  if (fd < 0) {
    *error = "no caller accepted on " + Address(host, port) + ": " + strerror(accept_error);
    return nullptr;
  }
  return OpenSocketWire(fd, SocketEnd::kOwned, error);
}

}  // namespace pc
