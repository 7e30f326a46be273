// The plugs of the COM ports for lines handed over in a drop file, and the
// checks of the descriptor before it becomes a wire (see handed_line.h).
#include "platform/chips/handed_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/dos/process.h"
#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

// What the door handed to one port; shared by the plug (owned by the machine's
// UART) and the table below, which forgets it when the machine goes.
struct Slot {
  std::unique_ptr<Wire> line;
  bool opened = false;  // the driver has opened the port: too late to hand a line
  std::function<void()> handed;
};

std::array<std::weak_ptr<Slot>, 8> g_slots;

// Why `fd` cannot be the line, or empty when it can.
std::string Refusal(int fd, HandedLine kind) {
  const std::string d = "descriptor " + std::to_string(fd);
  if (fd < 0 || fcntl(fd, F_GETFL) < 0) return d + " is not open";
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return d + " is not open for reading and writing";
  if (kind == HandedLine::kTelnetSocket) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return d + " is not a socket";
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return d + " is not a connected socket";
    return "";
  }
  if (!isatty(fd)) return d + " is not a serial line (not a terminal device)";
  return "";
}

}  // namespace

bool AttachHandedLine(int com, int fd, HandedLine kind, std::string* error) {
  const std::string port = "COM" + std::to_string(com);
  std::shared_ptr<Slot> slot = com >= 1 && com <= 8 ? g_slots[static_cast<size_t>(com - 1)].lock() : nullptr;
  if (!slot) {
    *error = !GetEnv("DOOR_" + port).empty()
                 ? port + " has a wire of its own (DOOR_" + port + "): unset it, the drop file hands over the line"
                 : port + " takes no handed line: the PC was built without DOOR_DROP";
    return false;
  }
  if (slot->opened || slot->line) {
    *error = port + " is open already: the line must be handed over before";
    return false;
  }
  const std::string why = Refusal(fd, kind);
  if (!why.empty()) {
    *error = "the drop file's " + why;
    return false;
  }
  std::string message;
  const std::string setting = "fd:" + std::to_string(fd) + (kind == HandedLine::kTelnetSocket ? ",telnet=quiet" : "");
  slot->line = OpenWire(setting, &message);
  if (!slot->line) {
    *error = port + ": " + message;
    return false;
  }
  return true;
}

std::unique_ptr<Wire> OpenHandedLinePlug(int com, std::function<std::unique_ptr<Wire>()> unhanded,
                                         std::function<void()> handed) {
  auto slot = std::make_shared<Slot>();
  slot->handed = std::move(handed);
  g_slots[static_cast<size_t>(com - 1)] = slot;
  return OpenLateWire([slot, unhanded = std::move(unhanded)]() -> std::unique_ptr<Wire> {
    slot->opened = true;
    if (!slot->line) return unhanded();
    if (slot->handed) slot->handed();
    return std::move(slot->line);
  });
}

}  // namespace pc
