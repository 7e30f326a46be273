#include "tools/drop_check.h"

#include <fstream>
#include <sstream>

#include "door/foreign_drop.h"
#include "platform/dos/dos.h"
#include "platform/host/cp437.h"

namespace vellomar {

namespace bbsfile {
namespace {

std::string LineText(const ForeignDrop& d) {
  switch (d.comm_type) {
    case 0: return "local logon (no port)";
    case 1:
      if (d.handle >= 0) return "serial line on descriptor " + std::to_string(d.handle) + ", as COM1 (wire fd:" +
                                std::to_string(d.handle) + ")";
      return "serial port COM" + std::to_string(d.com_port) + " (its wire: DOOR_COM" + std::to_string(d.com_port) + ")";
    default:
      return "telnet socket on descriptor " + std::to_string(d.handle) + ", as COM1 (wire fd:" +
             std::to_string(d.handle) + ",telnet=quiet: no negotiation of the door's)";
  }
}

void Row(std::ostream& out, const std::string& name, const std::string& value) {
  std::string n = name;
  n.resize(12, ' ');
  out << n << pc::Cp437ToUtf8(value) << "\n";
}

}  // namespace

int CheckDropFile(const std::string& path, std::ostream& out) {
  std::string host;
  const int r = pc::ResolveDosPath(path, false, &host);
  std::ifstream in;
  if (r == pc::kDosOk) in.open(host, std::ios::binary);
  Row(out, "drop file", path + (r == pc::kDosOk && host != path ? " -> " + host : ""));
  if (!in.is_open()) {
    out << "missing: " << (r == pc::kDosOk ? "file not found" : pc::DosErrorText(r)) << "\n";
    return 1;
  }
  std::string bytes(kLargestDropFile + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  ForeignDrop d;
  std::string error;
  if (!ParseForeignDrop(path, bytes, &d, &error)) {
    out << "refused: " << pc::Cp437ToUtf8(error) << "\n";
    return 1;
  }
  Row(out, "kind", DropKindName(d.kind));
  Row(out, "line", LineText(d));
  Row(out, "speed", d.speed == 0 ? "0 (local)" : std::to_string(d.speed) + " bps, " + std::string(1, d.parity) + "," +
                                                     std::to_string(d.data_bits) + "," + std::to_string(d.stop_bits));
  Row(out, "node", d.node == 0 ? "none given (argument 1, else 1)" : std::to_string(d.node));
  Row(out, "BBS", d.board_name.empty() ? "(none: DOOR.INI BoardName)" : d.board_name);
  Row(out, "sysop", d.sysop_name.empty() ? "(none: DOOR.INI SysopName, \"Sysop\" by default)" : d.sysop_name);
  Row(out, "handle", d.alias);
  Row(out, "real name", d.real_name);
  Row(out, "location", d.location);
  Row(out, "security", std::to_string(d.security));
  Row(out, "time left", std::to_string(d.seconds_left / 60) + " minutes (" + std::to_string(d.seconds_left) +
                            " seconds)");
  Row(out, "graphics", d.ansi ? "ANSI" : "plain text");
  Row(out, "page length",
      d.page_length == 0 ? "(none: DOOR.INI PageLength, 24 by default)" : std::to_string(d.page_length));
  if (d.kind == DropKind::kDorInfo) Row(out, "driver", d.fossil ? "FOSSIL (line 13 is -1)" : "UART");
  return 0;
}

}  // namespace bbsfile

}  // namespace vellomar
