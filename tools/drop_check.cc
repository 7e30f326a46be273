/*
 * Prints what the door would take from another BBS's drop file. The path is resolved as a DOS
 * path, the file is read up to a fixed bound and parsed, and the result is printed one row per
 * item, with the caller's wire worked out from both the file and the DOOR_ settings. A file that
 * cannot be opened or parsed ends the report early with the reason and 1; otherwise the result is
 * 0.
 */
#include "tools/drop_check.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/foreign_drop.h"
#include "platform/dos/dos.h"
#include "platform/host/cp437.h"

namespace vellomar {

namespace bbsfile {
namespace {

// Unset and set but empty both give an empty string, and the code below treats them alike.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The caller's line as the door's start takes it from this file and the
// settings of this environment (door/foreign_start.cc, TakeTheLine).
std::string LineText(const ForeignDrop& d) {
  // A port number of 0 counts as COM1, so DOOR_COM1 is looked up even for a file that names no
  // port.
  const int com = d.com_port != 0 ? d.com_port : 1;
  const std::string port = "COM" + std::to_string(com);
  const std::string own = Env(("DOOR_" + port).c_str());
  if (!own.empty()) return port + " on the sysop's wire DOOR_" + port + "=" + own + " (beats what the file says)";
  const std::string set = Env("DOOR_HANDED");
  // An empty DOOR_HANDED leaves the choice to the file's plain_socket; otherwise only the exact
  // text "raw" selects raw, and any other value reads as telnet.
  const bool raw = set.empty() ? d.plain_socket : set == "raw";
  const std::string way = raw ? std::string("raw: bytes untouched") + (set.empty() ? ", as the BBS hands them" : "")
                              : "telnet: FFh doubled, commands out";
  const std::string fd = std::to_string(d.handle);
  const bool door32 = d.kind == DropKind::kDoor32Sys;
  // The order matters: the sysop's wire has already won, then comes DOOR32.SYS with a descriptor
  // of 0 or more, by comm_type, then any other caller with a nonzero comm_type. What is left is a
  // local logon.
  if (door32 && d.comm_type == 2 && d.handle >= 0)
    return "socket on descriptor " + fd + ", as COM1 (" + way + "; no negotiation of the door's)";
  if (door32 && d.comm_type == 1 && d.handle >= 0) return "serial line on descriptor " + fd + ", as COM1";
  if (door32 && d.comm_type == 0 && d.handle >= 0)
    return "local logon, unless descriptor " + fd + " is a connected socket at the start: then that socket, as COM1 (" +
           way + ")";
  if (d.comm_type != 0)
    return (door32 ? std::string("no descriptor (handle -1)") : port + " without DOOR_" + port) +
           ": standard input and output as " + port +
           " when they are the caller's (set DOOR_" + port + "=stdio where they are a terminal)";
  return "local logon (no port)";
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
  // One byte more than the largest size is asked for, so that an oversized file reaches
  // ParseForeignDrop longer than the bound and can be told from one that just fits, without being
  // read whole.
  std::string bytes(kLargestDropFile + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  ForeignDrop d;
  std::string error;
  DropReading reading;
  reading.utf8 = Env("DOOR_DROP_CHARSET") == "utf8";
  if (!ParseForeignDrop(path, bytes, reading, &d, &error)) {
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
                            " seconds" + (d.time_in_seconds ? ", line 9 read as seconds" : "") + ")");
  Row(out, "graphics", d.ansi ? "ANSI" : "plain text");
  Row(out, "page length",
      d.page_length == 0 ? "(none: DOOR.INI PageLength, 24 by default)" : std::to_string(d.page_length));
  if (d.kind == DropKind::kDorInfo) Row(out, "driver", d.fossil ? "FOSSIL (line 13 is -1)" : "UART");
  return 0;
}

}  // namespace bbsfile

}  // namespace vellomar
