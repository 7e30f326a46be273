// Opening the wire a setting names (read by wire_setting.cc). The forms:
//   stdio               standard input and output
//   fd:N                inherited descriptor N
//   tcp:HOST:PORT       a connection the door opens
//   listen:HOST:PORT    the first connection accepted there (HOST 0.0.0.0 or * for all)
//   anything else       the path of a serial device or pseudo-terminal, which must exist
// each optionally followed by ",telnet" (or ",telnet=quiet": the protocol's data
// handling without the door's offer, for a connection negotiated before);
// `listen:` also by ",timeout=SECONDS" (the options in any order). An IPv6 host is
// written in brackets: tcp:[::1]:2323. Every message names the setting as the
// sysop wrote it.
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

#include <chrono>

#include "platform/notices/platform_notice.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/wires/wire_setting.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

constexpr uint16_t kEscKey = 0x011B;
constexpr uint8_t kCtrlC = 3;

std::unique_ptr<Wire> OpenPlain(const WireSetting& setting, std::string* error, bool* serial) {
  switch (setting.form) {
    case WireSetting::Form::kStdio: return OpenStdioWire(error);
    case WireSetting::Form::kFd: return OpenFdWire(setting.fd, error);
    case WireSetting::Form::kTcp: return OpenTcpWire(setting.host, setting.port, error);
    case WireSetting::Form::kPath:
      *serial = true;
      return OpenSerialWire(setting.path, error);
    case WireSetting::Form::kListen: break;  // opened late (ListenNow)
  }
  return nullptr;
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
  WireSetting w;
  if (!ParseWireSetting(setting, &w, error)) return nullptr;
  if (w.form == WireSetting::Form::kListen) {
    return OpenLateWire([=] { return ListenNow(setting, w.host, w.port, w.timeout_s, w.telnet, w.utf8); });
  }
  std::string why;
  bool serial = false;
  std::unique_ptr<Wire> wire = Finish(OpenPlain(w, &why, &serial), serial, w.telnet, w.utf8, &why, w.telnet_offer);
  if (!wire) {
    *error = "wire \"" + setting + "\": " + why;
    return nullptr;
  }
  return wire;
}

}  // namespace pc
