// Reading a wire setting (the value of DOOR_COMn) without opening anything: its
// form and its options, or the message that tells the sysop what is wrong with
// it. The door reads its settings with this before it opens a wire, and
// `bbsfile check` with the same function, so both say the same words.
//
// The forms: "stdio", "fd:N", "tcp:HOST:PORT", "listen:HOST:PORT", or the path of
// a serial device or pseudo-terminal (which must exist). After the form, each
// ",option" in any order: "telnet" (or "telnet=quiet": the protocol's data
// handling without the door's own offer, for a connection the BBS negotiated
// before it handed it over), "utf8", and for listen: "timeout=SECONDS"
// (1 to 86400). An IPv6 host is written in brackets: tcp:[::1]:2323. listen:
// takes a host always: 0.0.0.0 (or *) for every interface, 127.0.0.1 for this
// machine alone; an empty one is refused, so that a socket open to the world is
// the sysop's choice.
#pragma once

#include <string>

namespace pc {

struct WireSetting {
  enum class Form { kStdio, kFd, kTcp, kListen, kPath };
  Form form = Form::kStdio;
  int fd = -1;               // fd:N
  std::string host, port;    // tcp:, listen:
  std::string path;          // a device
  bool telnet = false;
  bool telnet_offer = true;  // false for telnet=quiet
  bool utf8 = false;
  int timeout_s = 0;         // listen: 0 for none
};

// Reads `setting`. False with the message in *error, which names the setting as
// written ("wire \"stdio,telnt\": unknown option ...").
bool ParseWireSetting(const std::string& setting, WireSetting* wire, std::string* error);

}  // namespace pc
