// vellomar-web: the sysop's seat in a browser for the doors of a console-socket
// directory (doors started with DOOR_CONSOLE=socket:PATH). The texts of --help
// below are the whole of its use; doc/web-seat.md ("Every node in a browser") tells more.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "door/startup.h"
#include "platform/terminal/seat_directory.h"
#include "tools/web/http_server.h"
#include "tools/web/origin_check.h"
#include "tools/web/password_file.h"
#include "tools/web/web_hub.h"

namespace {

// Printed on standard output for --help, and on standard error with exit code 1 when the directory
// or the password file is not given.
constexpr const char* kUsage =
    "usage: vellomar-web [OPTION]... --password-file FILE DIR|'DIR/node%n.sock'\n"
    "       vellomar-web passwd FILE\n"
    "       vellomar-web --help | --version\n";

constexpr const char* kHelp =
    "\nServes the doors of a console-socket directory (doors started with\n"
    "DOOR_CONSOLE=socket:PATH) to a browser: an overview of every running node and\n"
    "the sysop's seat at each, with the sysop's keys. The sysop signs in with the\n"
    "password whose hash `passwd` wrote to FILE.\n"
    "\n"
    "Options:\n"
    "  --password-file FILE  the password's hash (made by `vellomar-web passwd FILE`;\n"
    "                        only its owner may read it)\n"
    "  --listen HOST:PORT    the address to serve on (127.0.0.1:8023; port 0: any\n"
    "                        free one, printed on standard error)\n"
    "  --host NAME           a name the browser may use for this server besides the\n"
    "                        address and localhost (repeatable)\n"
    "  --origin URL          a page address allowed besides the server's own, as a\n"
    "                        TLS proxy shows it: https://bbs.example.org (repeatable;\n"
    "                        its host is also allowed as with --host)\n"
    "  --secure-cookie       mark the session cookie for TLS only (behind a proxy)\n"
    "  --idle SECONDS        a session not used this long ends (43200: 12 hours)\n"
    "  --max-connections N   HTTP connections at once (from the descriptor limit)\n"
    "  passwd FILE           read the password from standard input (asked twice at\n"
    "                        a terminal) and write its salted hash to FILE\n"
    "\n"
    "Sign-ins, sign-outs, wrong passwords, lock-outs and seats taken or given up\n"
    "are logged on standard error, one line each.\n"
    "\n"
    "Exit codes: 0 stopped by SIGINT or SIGTERM, or the password file written;\n"
    "1 wrong use, an unsafe or missing password file or socket directory, or an\n"
    "address that cannot be listened on.\n";

// Returns 1, the exit code for wrong use, so that callers can report and leave in one statement.
int Fail(const std::string& text) {
  std::fprintf(stderr, "vellomar-web: %s\n", text.c_str());
  return 1;
}

// Globals, because a signal handler is given nothing but the signal's number. saved_terminal is
// put back only while echo_off is true.
termios saved_terminal;
bool echo_off = false;

// Does nothing unless echo was really turned off, so it may be called twice, or after the
// terminal's settings could not be read.
void RestoreEcho() {
  if (echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  echo_off = false;
}

// Gives the terminal back, then raises the signal again under its default action, so that the
// process still ends by that signal and its parent can tell.
void OnSignalDuringPrompt(int sig) {
  RestoreEcho();
  signal(sig, SIG_DFL);
  raise(sig);
}

// One line of standard input, "\r" of a terminal's Enter taken off; false at its end.
bool ReadLine(std::string* line) {
  // A last line without a line break still counts; false comes only when nothing at all was left
  // to read.
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Reads and checks the password, hashes it and hands the hash to WritePasswordFile. The prompts go
// to standard error, and nothing is written to FILE until every check has passed.
int WritePassword(const std::string& path) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  if (terminal && tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
    // The password is not echoed; the terminal is given back however this ends.
    signal(SIGINT, OnSignalDuringPrompt);
    signal(SIGTERM, OnSignalDuringPrompt);
    signal(SIGHUP, OnSignalDuringPrompt);
    termios quiet = saved_terminal;
    // Only the echo goes; the terminal's line editing stays, so backspace still works and the line
    // arrives whole.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echo_off = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  std::string password, again;
  if (terminal) std::fprintf(stderr, "Password for the web seat: ");
  bool got = ReadLine(&password);
  std::string problem = got ? web::PasswordProblem(password) : "";
  // At a terminal it is asked twice, so that a typing error does not lock the
  // sysop out; a password piped in comes once.
  if (terminal && got && problem.empty()) {
    // The Enter that ended the first password was not echoed, so the line break is printed here.
    std::fprintf(stderr, "\nThe same again: ");
    got = ReadLine(&again);
    // Input that ends at the second prompt is left to the test of `got` below and is not called a
    // difference.
    if (got && again != password) problem = "the two passwords differ; nothing was written";
  }
  if (terminal) {
    // Comes before the returns below, so that each of them leaves with the echo on again.
    RestoreEcho();
    std::fprintf(stderr, "\n");
  }
  // Tested before `problem`, which is empty when the first read failed.
  if (!got) return Fail("no password came on standard input");
  if (!problem.empty()) return Fail(problem);
  const std::string hash = web::HashPassword(password);
  if (hash.empty()) return Fail("the password cannot be hashed (libsodium failed)");
  std::string error;
  if (!web::WritePasswordFile(path, hash, &error)) return Fail(error);
  std::fprintf(stderr, "vellomar-web: the password's hash is in %s\n", path.c_str());
  return 0;
}

// Splits at the last colon, so that an IPv6 address keeps its own: "[::1]:8023" gives host "::1"
// and port 8023. The settings are touched only once both parts have passed.
bool ParseListen(const std::string& text, web::ServerSettings* s) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = text.substr(colon + 1);
  // At most five digits, so std::stoi cannot overflow; 65536 to 99999 are turned away below, and 0
  // passes, to mean any free port.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(port);
  if (n > 65535) return false;
  s->host = host;
  s->port = static_cast<unsigned short>(n);
  return true;
}

// A whole number from `min` to `max`, or -1.
long long Number(const std::string& text, long long min, long long max) {
  // Twelve digits always fit a long long, so std::stoll cannot throw. A minus sign is no digit,
  // which leaves -1 free to mean failure as long as `min` is not negative.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long long n = std::stoll(text);
  return n < min || n > max ? -1 : n;
}

// Decides only whether the clear-text warning is shown. Text that is no IP address counts as not
// loopback.
bool Loopback(const std::string& host) {
  boost::system::error_code ec;
  const auto a = boost::asio::ip::make_address(host, ec);
  return !ec && a.is_loopback();
}

}  // namespace

int main(int argc, char** argv) {
  // Taken only as the sole argument; beside others, --help ends as an unknown option in the loop
  // below.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    // The flush shows whether the text really got out; a full disk, for one, turns into exit code
    // 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vellomar-web %s\n", vellomar::kDoorVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "passwd") == 0) {
    if (argc != 3) return Fail("passwd wants the password file: vellomar-web passwd FILE");
    return WritePassword(argv[2]);
  }
  web::ServerSettings settings;
  std::string password_file, where;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // This test guards every argv[++i] below. A new option with a value must be named here as well
    // as get its own branch, or it could read past the arguments.
    const bool takes_value = a == "--listen" || a == "--origin" || a == "--password-file" || a == "--host" ||
                             a == "--idle" || a == "--max-connections";
    if (takes_value && i + 1 >= argc) return Fail(a + " wants a value (see vellomar-web --help)");
    if (a == "--listen") {
      if (!ParseListen(argv[++i], &settings)) return Fail("--listen wants HOST:PORT, e.g. 127.0.0.1:8023");
    } else if (a == "--origin") {
      const std::string origin = argv[++i];
      const size_t scheme = origin.find("://");
      const std::string name = scheme == std::string::npos ? "" : web::HostName(origin.substr(scheme + 3));
      if (origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0)
        return Fail("--origin wants a page address such as https://bbs.example.org, not \"" + origin + "\"");
      // A browser's Origin header has no path and OriginAllowed compares whole strings, so an
      // origin with a path would never match. The prefix test above has made sure that `scheme` is
      // a real position.
      if (name.empty() || origin.find('/', scheme + 3) != std::string::npos)
        return Fail("--origin wants scheme and host only, such as https://bbs.example.org, not \"" + origin + "\"");
      settings.allowed_origins.push_back(origin);
      settings.allowed_hosts.push_back(name);
    } else if (a == "--host") {
      const std::string name = web::HostName(argv[++i]);
      // HostName would accept "bbs.example.org:80" and drop the port; the colon test refuses it,
      // so that nobody thinks the port counts.
      if (name.empty() || std::strchr(argv[i], ':') != nullptr)
        return Fail("--host wants a host name such as bbs.example.org, not \"" + std::string(argv[i]) + "\"");
      settings.allowed_hosts.push_back(name);
    } else if (a == "--password-file") {
      password_file = argv[++i];
    } else if (a == "--idle") {
      const long long s = Number(argv[++i], 1, 30LL * 24 * 3600);
      if (s < 0) return Fail("--idle wants seconds, from 1 to 2592000 (30 days)");
      // The upper limit gives 2592000 * 1000 = 2592000000 ms, more than 32 bits signed can hold;
      // the product is made in long long.
      settings.session_idle_ms = s * 1000;
    } else if (a == "--max-connections") {
      // 0 is refused because in ServerSettings it stands for "from the descriptor limit".
      const long long n = Number(argv[++i], 1, 100000);
      if (n < 0) return Fail("--max-connections wants a number from 1 to 100000");
      settings.max_connections = static_cast<size_t>(n);
    } else if (a == "--secure-cookie") {
      settings.secure_cookie = true;
    } else if (!a.empty() && a[0] == '-') {
      return Fail("unknown option \"" + a + "\" (see vellomar-web --help)");
    } else if (where.empty() && !a.empty()) {
      where = a;
    } else {
      return Fail("one socket directory only; \"" + a + "\" is one too many (see vellomar-web --help)");
    }
  }
  if (where.empty() || password_file.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::string error;
  // The password file and the socket directory are checked before anything listens, so a bad setup
  // ends here with exit code 1.
  if (!web::ReadPasswordFile(password_file, &settings.password_hash, &error)) return Fail(error);
  if (!pc::SeatPlaceExists(where)) return Fail("the console-socket directory of \"" + where + "\" is not there");
  if (const std::string problem = pc::SeatPlaceProblem(where); !problem.empty()) return Fail(problem);
  // A write to a closed pipe or connection then fails with an error instead of ending the whole
  // process.
  signal(SIGPIPE, SIG_IGN);

  // Declared before the hub and the server, which are destroyed in reverse order: the server goes
  // first, then the hub it points to, then the io_context they were built on. The hint 1 says that
  // one thread runs it.
  boost::asio::io_context io(1);
  web::WebHub hub(io, where);
  web::HttpServer server(io, &hub, settings);
  if (!server.Listen(&error)) return Fail(error);
  boost::asio::signal_set stop(io, SIGINT, SIGTERM);
  // Runs inside io.run() as an ordinary handler, not in signal context, so it may call any method.
  // io.stop() then lets run() return and main end with 0.
  stop.async_wait([&](const boost::system::error_code&, int) {
    server.Stop();
    hub.Stop();
    io.stop();
  });
  hub.Start();
  // An IPv6 address needs brackets in a URL: "::1" is shown as "[::1]".
  const std::string shown = settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
  if (!Loopback(settings.host) && !settings.secure_cookie)
    std::fprintf(stderr,
                 "vellomar-web: warning: listening on %s beyond this machine without --secure-cookie: the password "
                 "and the session cookie travel in clear text; put TLS in front (doc/web-seat.md: \"Behind a "
                 "reverse proxy with TLS\")\n",
                 shown.c_str());
  // The port is asked of the server, since with port 0 the system picks it while listening.
  std::fprintf(stderr, "vellomar-web: serving the doors of %s on http://%s:%u/\n", where.c_str(), shown.c_str(),
               server.port());
  // The pending wait for a signal keeps run() from returning for want of work.
  io.run();
  return 0;
}
