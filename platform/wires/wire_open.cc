// Reading a wire setting and opening the wire it names. The forms:
//   stdio               standard input and output
//   fd:N                inherited descriptor N
//   tcp:HOST:PORT       a connection the door opens
//   listen:HOST:PORT    the first connection accepted there (HOST may be empty or *)
//   anything else       the path of a serial device or pseudo-terminal, which must exist
// each optionally followed by ",telnet" (or ",telnet=quiet": the protocol's data
// handling without the door's offer, for a connection negotiated before); `listen:` also by ",timeout=SECONDS"
// (the options in any order). An IPv6 host is written in brackets:
// tcp:[::1]:2323. Every message names the setting as the sysop wrote it.
//
// `listen:` is checked here but opened only when the door opens its port
// (wire_late.cc): the local screen then shows "waiting for a caller on
// HOST:PORT", and the wait ends with the first caller, with Esc or Ctrl-C on the
// local keyboard, or after the time-out; the last two end the program with exit
// code 1 and a line saying why.
//
// Every real wire runs under the buffering wire (telnet, when asked for, over
// that), so that the drivers' byte-at-a-time traffic costs few system calls; a
// serial line's buffer is paced by its line speed.
//
// ",utf8" among the options (before or after ",telnet") puts the translation
// between code page 437 and the caller's UTF-8 on top of everything.
#include "platform/wires/wire_open.h"

#include <sys/stat.h>

#include <chrono>

#include "platform/boot.h"
#include "platform/bios/video.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

constexpr char kTelnetOption[] = "telnet";
// The telnet protocol without the door's own offer: the BBS negotiated the
// connection before it handed it over, and keeps it after the door.
constexpr char kQuietTelnetOption[] = "telnet=quiet";
constexpr char kTimeoutOption[] = "timeout=";
constexpr uint16_t kEscKey = 0x011B;
constexpr uint8_t kCtrlC = 3;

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

// The address as the sysop sees it in the waiting line.
std::string Shown(const std::string& host, int port) {
  std::string h = host.empty() ? "*" : host;
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return h + ":" + std::to_string(port);
}

// Takes the keys typed on the local keyboard: true when one of them is Esc or
// Ctrl-C (the sysop gives up). The screen is drawn as it stands first.
bool SysopGaveUp() {
  Machine& m = Pc();
  m.Present();
  m.console().PollKeys(&m.keyboard());
  for (uint16_t key : m.keyboard().buffer) {
    if (key == kEscKey || (key & 0xFF) == kCtrlC) return true;
  }
  return false;
}

// The buffering wire over every real wire, telnet over that when asked for.
// The layers over the line: the buffer, then the telnet protocol, then the code
// page translation (so that telnet sees the UTF-8 bytes it carries).
std::unique_ptr<Wire> Finish(std::unique_ptr<Wire> wire, bool serial, bool telnet, bool utf8, std::string* why,
                             bool offer = true) {
  if (!wire) return nullptr;
  BufferedWireSettings settings;
  settings.paced_by_line = serial;
  wire = OpenBufferedWire(std::move(wire), std::move(settings));
  if (wire && telnet) wire = OpenTelnetWire(std::move(wire), why, offer);
  if (wire && utf8) wire = OpenUtf8Wire(std::move(wire));
  return wire;
}

// What the late wire of `listen:` does when the door opens the port.
std::unique_ptr<Wire> ListenNow(const std::string& setting, const std::string& host, const std::string& port,
                                int timeout_s, bool telnet, bool utf8) {
  std::string shown = Shown(host, std::stoi(port));
  auto listening = [&](int bound) {
    shown = Shown(host, bound);
    PlatformNotice("\xFE waiting for a caller on " + shown);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  auto wait = [&](std::string* why) {
    if (SysopGaveUp()) {
      *why = "the sysop gave up waiting for a caller on " + shown;
      return false;
    }
    if (timeout_s > 0 && std::chrono::steady_clock::now() >= deadline) {
      *why = "no caller came to " + shown + " within " + std::to_string(timeout_s) +
             (timeout_s == 1 ? " second" : " seconds");
      return false;
    }
    return true;
  };
  std::string why;
  std::unique_ptr<Wire> wire = Finish(OpenListenWire(host, port, &why, listening, wait), false, telnet, utf8, &why);
  if (!wire) {
    PlatformNotice("\xFE wire \"" + setting + "\": " + why);
    Halt(1);
  }
  return wire;
}

}  // namespace

std::unique_ptr<Wire> OpenWire(const std::string& setting, std::string* error) {
  // The options at the end, in any order: ",telnet", ",timeout=SECONDS" (and
  // ",utf8" anywhere among them).
  std::string form = setting;
  const bool utf8 = TakeUtf8Option(&form);
  bool telnet = false;
  bool offer = true;
  int timeout_s = 0;
  bool has_timeout = false;
  for (size_t comma = form.rfind(','); comma != std::string::npos; comma = form.rfind(',')) {
    std::string option = form.substr(comma + 1);
    if ((option == kTelnetOption || option == kQuietTelnetOption) && !telnet) {
      telnet = true;
      offer = option == kTelnetOption;
    } else if (StartsWith(option, kTimeoutOption) && !has_timeout) {
      std::string n = option.substr(sizeof kTimeoutOption - 1);
      if (!AllDigits(n) || n.size() > 5 || std::stol(n) == 0 || std::stol(n) > 86400) {
        *error = "wire \"" + setting + "\": expected timeout=SECONDS with SECONDS from 1 to 86400";
        return nullptr;
      }
      timeout_s = std::stoi(n);
      has_timeout = true;
    } else {
      break;
    }
    form.resize(comma);
  }
  if (has_timeout && !StartsWith(form, "listen:")) {
    *error = "wire \"" + setting + "\": timeout= is for listen:HOST:PORT only";
    return nullptr;
  }
  std::string why;
  if (StartsWith(form, "listen:")) {
    std::string host, port;
    if (!SplitHostPort(form.substr(7), &host, &port)) {
      *error = "wire \"" + setting + "\": expected listen:HOST:PORT with a port number up to 65535";
      return nullptr;
    }
    return OpenLateWire([=] { return ListenNow(setting, host, port, timeout_s, telnet, utf8); });
  }
  bool serial = false;
  std::unique_ptr<Wire> wire = Finish(OpenPlain(form, &why, &serial), serial, telnet, utf8, &why, offer);
  if (!wire) {
    *error = "wire \"" + setting + "\": " + why;
    return nullptr;
  }
  return wire;
}

}  // namespace pc
