// Reading a wire setting: the form before the first comma, the options after it.
// Every message names the setting as the sysop wrote it, and an unknown option
// is named with the list of the known ones (a typo such as ",telnt" would
// otherwise read as the path of a device that is not there).
#include "platform/wires/wire_setting.h"

#include <sys/stat.h>

#include <vector>

namespace pc {
namespace {

constexpr char kTimeoutOption[] = "timeout=";
constexpr char kOptions[] = "the options are telnet (or telnet=quiet), utf8 and, for listen:, timeout=SECONDS";

// Nine digits at most keeps the std::stoi and std::stol calls on the result from overflowing:
// 999999999 still fits an int. Signs, blanks and the empty string are refused.
bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Splits "HOST:PORT" or "[HOST]:PORT"; the port must be a number below 65536.
bool SplitHostPort(const std::string& s, std::string* host, std::string* port) {
  size_t colon;
  if (!s.empty() && s[0] == '[') {
    // For "[::1]:2323" the bracket closes at 4, the host is the three characters "::1" and the
    // colon is at 5. The size test keeps the look past the bracket inside the string.
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    if (host->empty()) return false;
    colon = close + 1;
  } else {
    // Splitting at the last colon turns "::1:2323" into host "::1", which the colon test below
    // refuses. An empty host passes here; ReadForm turns it down with a message that fits the
    // form.
    colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    *host = s.substr(0, colon);
    if (host->find(':') != std::string::npos) return false;  // IPv6 needs brackets
  }
  *port = s.substr(colon + 1);
  // Port 0 passes: tcp: refuses it in ReadForm, listen: accepts it.
  return AllDigits(*port) && std::stol(*port) <= 65535;
}

std::vector<std::string> SplitAtCommas(const std::string& s) {
  // Starts with one empty piece, so pieces[0] exists even for an empty setting. Two commas in a
  // row give an empty piece, which ReadOptions reports as an unknown option.
  std::vector<std::string> pieces(1);
  for (char c : s) {
    if (c == ',') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// The options after the form; false with the reason.
bool ReadOptions(const std::vector<std::string>& pieces, WireSetting* wire, std::string* why) {
  bool has_timeout = false;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string& option = pieces[i];
    const bool telnet = option == "telnet" || option == "telnet=quiet";
    // Both telnet spellings share one flag, so "telnet,telnet=quiet" counts as given twice.
    bool* flag = telnet ? &wire->telnet : option == "utf8" ? &wire->utf8 : nullptr;
    if (flag) {
      if (*flag) {
        *why = "the option " + std::string(telnet ? "telnet" : option) + " is given twice";
        return false;
      }
      *flag = true;
      if (telnet) wire->telnet_offer = option == "telnet";
    } else if (StartsWith(option, kTimeoutOption)) {
      // sizeof counts the closing zero byte, hence the 1 taken off: "timeout=60" leaves "60".
      std::string n = option.substr(sizeof kTimeoutOption - 1);
      if (has_timeout) {
        *why = "the option timeout= is given twice";
        return false;
      }
      // AllDigits must come first, since std::stol throws on text without a number. The length
      // limit also refuses padded values such as "000060".
      if (!AllDigits(n) || n.size() > 5 || std::stol(n) == 0 || std::stol(n) > 86400) {
        *why = "expected timeout=SECONDS with SECONDS from 1 to 86400";
        return false;
      }
      wire->timeout_s = std::stoi(n);
      has_timeout = true;
    } else {
      *why = "unknown option \"" + option + "\": " + kOptions;
      return false;
    }
  }
  return true;
}

// The fixed forms are tried before the path, so a bad "tcp:" or "listen:" gets its own message
// rather than "no such file".
bool ReadForm(const std::string& form, WireSetting* wire, std::string* why) {
  if (form == "stdio") {
    wire->form = WireSetting::Form::kStdio;
    return true;
  }
  if (StartsWith(form, "fd:")) {
    const std::string n = form.substr(3);
    if (!AllDigits(n)) {
      *why = "expected fd:N with N a descriptor number";
      return false;
    }
    wire->form = WireSetting::Form::kFd;
    wire->fd = std::stoi(n);
    return true;
  }
  if (StartsWith(form, "tcp:")) {
    if (!SplitHostPort(form.substr(4), &wire->host, &wire->port) || wire->host.empty() ||
        std::stol(wire->port) == 0) {
      *why = "expected tcp:HOST:PORT with a port number from 1 to 65535";
      return false;
    }
    wire->form = WireSetting::Form::kTcp;
    return true;
  }
  if (StartsWith(form, "listen:")) {
    if (!SplitHostPort(form.substr(7), &wire->host, &wire->port)) {
      *why = "expected listen:HOST:PORT with a port number up to 65535";
      return false;
    }
    if (wire->host.empty()) {
      const std::string p = wire->port;
      *why = "the host is empty: listen:0.0.0.0:" + p + " takes callers on every interface, listen:127.0.0.1:" + p +
             " only from this machine";
      return false;
    }
    wire->form = WireSetting::Form::kListen;
    return true;
  }
  struct stat st;
  // Only existence is checked here; whether the path is a terminal line shows when SerialWire
  // opens it.
  if (form.empty() || stat(form.c_str(), &st) != 0) {
    *why =
        "not a wire: expected stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT or the path of "
        "a serial device (no such file)";
    return false;
  }
  wire->form = WireSetting::Form::kPath;
  wire->path = form;
  return true;
}

}  // namespace

// Resets *wire first, so nothing of an earlier setting remains; after a failure it may be partly
// filled. *error is written only on failure.
bool ParseWireSetting(const std::string& setting, WireSetting* wire, std::string* error) {
  *wire = WireSetting{};
  const std::vector<std::string> pieces = SplitAtCommas(setting);
  std::string why;
  // The form is read first and a failure there skips the options, so why holds the first problem
  // found.
  bool ok = ReadForm(pieces[0], wire, &why) && ReadOptions(pieces, wire, &why);
  // ReadOptions refuses a time-out of 0, so a value other than 0 means the option was given.
  if (ok && wire->timeout_s != 0 && wire->form != WireSetting::Form::kListen) {
    why = "timeout= is for listen:HOST:PORT only";
    ok = false;
  }
  if (!ok) *error = "wire \"" + setting + "\": " + why;
  return ok;
}

}  // namespace pc
