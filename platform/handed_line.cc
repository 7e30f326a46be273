// The lines another BBS hands the door (handed_line.h): the checks of the
// descriptor or of standard input and output, the wire made of it, and the note
// of the caller's line for the end of the run.
#include "platform/handed_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/boot.h"
#include "platform/chips/handed_line.h"
#include "platform/dos/process.h"
#include "platform/wires/wire_open.h"
#include "platform/wires/wire_setting.h"
#include "platform/wires/wires.h"

namespace pc {

const char* const kHandedSetting = "DOOR_HANDED";

namespace {

std::string g_line_note;

// Why `fd` cannot be the line, or empty when it can.
std::string Refusal(int fd, HandedLine kind) {
  const std::string d = "descriptor " + std::to_string(fd);
  if (fd < 0 || fcntl(fd, F_GETFL) < 0) return d + " is not open";
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return d + " is not open for reading and writing";
  if (kind == HandedLine::kSocket) {
    if (!IsSocket(fd)) return d + " is not a socket";
    if (!IsConnectedSocket(fd)) return d + " is not a connected socket";
    return "";
  }
  if (!isatty(fd)) return d + " is not a serial line (not a terminal device)";
  return "";
}

// Why COM`com` takes no handed line now, or empty when it does.
std::string PlugRefusal(int com) {
  const std::string port = "COM" + std::to_string(com);
  switch (HandedLinePlugState(com)) {
    case PlugState::kFree: return "";
    case PlugState::kTaken: return port + " is open already: the line must be handed over before";
    case PlugState::kNone: break;
  }
  if (PortHasOwnWire(com)) return port + " has a wire of its own (DOOR_" + port + ")";
  return port + " takes no handed line: its ports were not attached";
}

// The wire setting for a socket, as DOOR_HANDED asks.
std::string SocketSetting(int fd, HandedBytes unset) {
  return "fd:" + std::to_string(fd) + (HandedSocketRaw(unset) ? "" : ",telnet=quiet");
}

bool Put(int com, const std::string& setting, std::string* error) {
  std::string message;
  std::unique_ptr<Wire> line = OpenWire(setting, &message);
  if (!line) {
    *error = "COM" + std::to_string(com) + ": " + message;
    return false;
  }
  PutHandedLine(com, std::move(line));
  return true;
}

}  // namespace

bool IsConnectedSocket(int fd) {
  if (fd < 0 || !IsSocket(fd)) return false;
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

bool PortHasOwnWire(int com) { return !GetEnv("DOOR_COM" + std::to_string(com)).empty(); }

bool HandedSocketRaw(HandedBytes unset) {
  const std::string way = GetEnv(kHandedSetting);
  return way.empty() ? unset == HandedBytes::kPlain : way == "raw";
}

bool AttachHandedLine(int com, int fd, HandedLine kind, std::string* error, HandedBytes unset) {
  if (std::string why = PlugRefusal(com); !why.empty()) {
    *error = why;
    return false;
  }
  if (std::string why = Refusal(fd, kind); !why.empty()) {
    *error = "the drop file's " + why;
    return false;
  }
  return Put(com, kind == HandedLine::kSocket ? SocketSetting(fd, unset) : "fd:" + std::to_string(fd), error);
}

bool AttachStandardIoLine(int com, std::string* error) {
  if (std::string why = PlugRefusal(com); !why.empty()) {
    *error = why;
    return false;
  }
  if (LocalConsoleOnStandardIo()) {
    *error = "standard input and output are the local console's terminal, not the caller's line: set DOOR_COM" +
             std::to_string(com) + "=stdio for a BBS that runs the door with the caller there";
    return false;
  }
  for (int fd : {0, 1}) {
    if (!isatty(fd) && !IsSocket(fd) && !IsPipe(fd)) {
      *error = std::string("standard ") + (fd == 0 ? "input" : "output") +
               " is no caller's line (not a terminal, socket or pipe): name the caller's line in DOOR_COM" +
               std::to_string(com);
      return false;
    }
  }
  // A pseudo-terminal or pipes carry plain bytes; a socket is taken as a handed
  // socket is.
  return Put(com, IsSocket(0) && !HandedSocketRaw() ? "stdio,telnet=quiet" : "stdio", error);
}

bool PortLineIsTheBbss(int com) {
  if (LineWasHanded(com)) return true;
  WireSetting wire;
  std::string ignored;
  const std::string own = GetEnv("DOOR_COM" + std::to_string(com));
  if (own.empty() || !ParseWireSetting(own, &wire, &ignored)) return false;
  return wire.form == WireSetting::Form::kStdio || wire.form == WireSetting::Form::kFd;
}

void NoteCallersLine(const std::string& cp437_text) { g_line_note = cp437_text; }
const std::string& CallersLineNote() { return g_line_note; }

}  // namespace pc
