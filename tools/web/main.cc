// vellomar-web: the sysop's seat in a browser for the doors of a console-socket
// directory (doors started with DOOR_CONSOLE=socket:PATH).
//
//   vellomar-web [--listen HOST:PORT] [--origin URL]... [--secure-cookie]
//                --password-file FILE DIR|'DIR/node%n.sock'
//       serves the overview of the running nodes and a seat at each on
//       http://HOST:PORT/ (127.0.0.1:8023 unless told; port 0: any free port);
//       --origin allows a page at URL (a reverse proxy's https://name) besides
//       the server's own; --secure-cookie marks the cookie for TLS only.
//   vellomar-web passwd FILE
//       reads the sysop's password from standard input and writes its salted
//       hash to FILE (owner-only).
//
// Exit codes: 0 stopped (SIGINT, SIGTERM) or the password file written; 1 wrong
// use, no password file, or the address cannot be listened on.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/web/http_server.h"
#include "platform/terminal/seat_directory.h"
#include "tools/web/password_file.h"
#include "tools/web/web_hub.h"

namespace {

constexpr const char* kUsage =
    "usage: vellomar-web [--listen HOST:PORT] [--origin URL]... [--secure-cookie] --password-file FILE DIR\n"
    "       vellomar-web [...] --password-file FILE 'DIR/node%n.sock'\n"
    "       vellomar-web passwd FILE    (the password comes on standard input)\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "vellomar-web: %s\n", text.c_str());
  return 1;
}

termios saved_terminal;
bool echo_off = false;

void RestoreEcho() {
  if (echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  echo_off = false;
}

void OnSignalDuringPrompt(int sig) {
  RestoreEcho();
  signal(sig, SIG_DFL);
  raise(sig);
}

int WritePassword(const std::string& path) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  if (terminal && tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
    // The password is not echoed; the terminal is given back however this ends.
    signal(SIGINT, OnSignalDuringPrompt);
    signal(SIGTERM, OnSignalDuringPrompt);
    signal(SIGHUP, OnSignalDuringPrompt);
    termios quiet = saved_terminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echo_off = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    std::fprintf(stderr, "Password for the web seat: ");
  }
  std::string password;
  const bool got = static_cast<bool>(std::getline(std::cin, password));
  if (terminal) {
    RestoreEcho();
    std::fprintf(stderr, "\n");
  }
  if (!got) return Fail("no password came on standard input");
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (const std::string problem = web::PasswordProblem(password); !problem.empty()) return Fail(problem);
  const std::string hash = web::HashPassword(password);
  if (hash.empty()) return Fail("the password cannot be hashed (libsodium failed)");
  std::string error;
  if (!web::WritePasswordFile(path, hash, &error)) return Fail(error);
  std::fprintf(stderr, "vellomar-web: the password's hash is in %s\n", path.c_str());
  return 0;
}

bool ParseListen(const std::string& text, web::ServerSettings* s) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(port);
  if (n > 65535) return false;
  s->host = host;
  s->port = static_cast<unsigned short>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "passwd") == 0) return WritePassword(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  web::ServerSettings settings;
  std::string password_file, where;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--listen" && i + 1 < argc) {
      if (!ParseListen(argv[++i], &settings)) return Fail("--listen wants HOST:PORT, e.g. 127.0.0.1:8023");
    } else if (a == "--origin" && i + 1 < argc) {
      settings.allowed_origins.push_back(argv[++i]);
    } else if (a == "--password-file" && i + 1 < argc) {
      password_file = argv[++i];
    } else if (a == "--secure-cookie") {
      settings.secure_cookie = true;
    } else if (!a.empty() && a[0] != '-' && where.empty()) {
      where = a;
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  if (where.empty() || password_file.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::string error;
  if (!web::ReadPasswordFile(password_file, &settings.password_hash, &error)) return Fail(error);
  if (!pc::SeatPlaceExists(where)) return Fail("the console-socket directory of \"" + where + "\" is not there");
  signal(SIGPIPE, SIG_IGN);

  boost::asio::io_context io(1);
  web::WebHub hub(io, where);
  web::HttpServer server(io, &hub, settings);
  if (!server.Listen(&error)) return Fail(error);
  boost::asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&](const boost::system::error_code&, int) {
    server.Stop();
    hub.Stop();
    io.stop();
  });
  hub.Start();
  std::fprintf(stderr, "vellomar-web: serving the doors of %s on http://%s:%u/\n", where.c_str(),
               settings.host.find(':') != std::string::npos ? ("[" + settings.host + "]").c_str()
                                                            : settings.host.c_str(),
               server.port());
  io.run();
  return 0;
}
