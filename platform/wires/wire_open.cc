// Reading a wire setting and opening the wire it names. The forms:
//   stdio               standard input and output
//   fd:N                inherited descriptor N
//   tcp:HOST:PORT       a connection the door opens
//   listen:HOST:PORT    the first connection accepted there (HOST may be empty or *)
//   anything else       the path of a serial device or pseudo-terminal, which must exist
// each optionally followed by ",telnet". An IPv6 host is written in brackets:
// tcp:[::1]:2323. Every message names the setting as the sysop wrote it.
//
// Every real wire runs under the buffering wire (telnet, when asked for, over
// that), so that the drivers' byte-at-a-time traffic costs few system calls; a
// serial line's buffer is paced by its line speed.
//
// ",utf8" among the options (before or after ",telnet") puts the translation
// between code page 437 and the caller's UTF-8 on top of everything.
#include "platform/wires/wire_open.h"

#include <sys/stat.h>

#include "platform/wires/wires.h"

namespace pc {
namespace {

constexpr char kTelnetSuffix[] = ",telnet";

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Splits "HOST:PORT" or "[HOST]:PORT"; the port must be a number below 65536.
bool SplitHostPort(const std::string& s, std::string* host, std::string* port) {
  size_t colon;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    if (host->empty()) return false;
    colon = close + 1;
  } else {
    colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    *host = s.substr(0, colon);
    if (host->find(':') != std::string::npos) return false;  // IPv6 needs brackets
  }
  *port = s.substr(colon + 1);
  return AllDigits(*port) && std::stol(*port) <= 65535;
}

std::unique_ptr<Wire> OpenPlain(const std::string& form, std::string* error, bool* serial) {
  if (form == "stdio") return OpenStdioWire(error);
  if (StartsWith(form, "fd:")) {
    std::string n = form.substr(3);
    if (!AllDigits(n)) {
      *error = "expected fd:N with N a descriptor number";
      return nullptr;
    }
    return OpenFdWire(std::stoi(n), error);
  }
  std::string host, port;
  if (StartsWith(form, "tcp:")) {
    if (!SplitHostPort(form.substr(4), &host, &port) || host.empty() ||
        std::stol(port) == 0) {
      *error = "expected tcp:HOST:PORT with a port number from 1 to 65535";
      return nullptr;
    }
    return OpenTcpWire(host, port, error);
  }
  if (StartsWith(form, "listen:")) {
    if (!SplitHostPort(form.substr(7), &host, &port)) {
      *error = "expected listen:HOST:PORT with a port number up to 65535";
      return nullptr;
    }
    return OpenListenWire(host, port, error);
  }
  struct stat st;
  if (form.empty() || stat(form.c_str(), &st) != 0) {
    *error =
        "not a wire: expected stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT or the path of "
        "a serial device (no such file)";
    return nullptr;
  }
  *serial = true;
  return OpenSerialWire(form, error);
}

}  // namespace

std::unique_ptr<Wire> OpenWire(const std::string& setting, std::string* error) {
  std::string form = setting;
  const bool utf8 = TakeUtf8Option(&form);
  bool telnet = false;
  size_t suffix = sizeof kTelnetSuffix - 1;
  if (form.size() > suffix && form.compare(form.size() - suffix, suffix, kTelnetSuffix) == 0) {
    telnet = true;
    form.resize(form.size() - suffix);
  }
  std::string why;
  bool serial = false;
  std::unique_ptr<Wire> wire = OpenPlain(form, &why, &serial);
  if (wire) {
    BufferedWireSettings settings;
    settings.paced_by_line = serial;
    wire = OpenBufferedWire(std::move(wire), std::move(settings));
  }
  if (wire && telnet) wire = OpenTelnetWire(std::move(wire), &why);
  if (wire && utf8) wire = OpenUtf8Wire(std::move(wire));
  if (!wire) {
    *error = "wire \"" + setting + "\": " + why;
    return nullptr;
  }
  return wire;
}

}  // namespace pc
