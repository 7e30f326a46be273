// The drop files that other BBSes write for a door: DOOR32.SYS (11 lines: comm
// type and handle, the BBS, the caller, the node), DOOR.SYS (52 lines, or a
// shorter file that holds at least the first 20) and DORINFOx.DEF (13 lines, the
// last one may be missing). A text file of lines ending in CR LF, LF or CR; a
// Ctrl-Z ends it; blanks around a line do not count.
//
// ParseForeignDrop reads one from its bytes and says what it holds, or refuses it
// with one line for the sysop that names the file's kind and the line: a missing
// line, text where a number must be, a number out of its range (comm type, port,
// node, security, graphics), a line longer than its field. It touches nothing
// else, so that tests and the fuzzer run it on any bytes.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

enum class DropKind { kDoor32Sys, kDoorSys, kDorInfo };

// What a drop file of another BBS tells about the call.
struct ForeignDrop {
  DropKind kind = DropKind::kDoor32Sys;
  // The line: 0 a local logon, 1 a serial port, 2 a telnet socket (DOOR32.SYS
  // only; DOOR.SYS and DORINFOx.DEF give a serial port by number).
  int comm_type = 0;
  int com_port = 0;       // 1 to 8 for a serial port named COMn; 0 otherwise
  // DOOR32.SYS: the descriptor of line 2 as written (-1: the BBS hands none).
  // Comm types 1 and 2 name the line with it; under comm type 0 it is kept for
  // the start, which takes it when it is a connected socket (a BBS that writes 0
  // on Linux and hands its socket all the same).
  int handle = -1;
  int32_t speed = 0;      // bits per second as written; 0 on a local logon
  char parity = 'N';
  int data_bits = 8;
  int stop_bits = 1;
  bool fossil = false;    // DORINFOx.DEF line 13 is -1: the BBS uses a FOSSIL driver

  std::string board_name;  // empty where the file has none
  std::string sysop_name;  // empty where the file has none
  std::string alias;       // the caller's handle (the real name where none is given)
  std::string real_name;
  std::string location;
  std::string phone;
  std::string password;
  std::string last_date_on;
  int32_t calls = 0;
  int security = 0;
  int32_t seconds_left = 0;
  bool time_in_seconds = false;  // DOOR32.SYS line 9 was read as seconds
  // DOOR32.SYS: line 4 names a BBS whose handed socket carries plain bytes (it
  // has decoded telnet itself: Synchronet).
  bool plain_socket = false;
  bool ansi = false;
  int page_length = 0;     // 0: the file gives none
  int node = 0;            // 0: the file gives none (a DORINFO.DEF without a digit)
};

// The widest text fields, as the door's records hold them.
constexpr size_t kDropNameWidth = 30;
constexpr size_t kDropPasswordWidth = 15;
constexpr size_t kDropDateWidth = 44;
// The largest drop file read; a longer one is refused.
constexpr size_t kLargestDropFile = 16384;

// "DOOR32.SYS", "DOOR.SYS" or "DORINFOx.DEF".
const char* DropKindName(DropKind kind);

// How a drop file's text and odd fields are read, where BBSes differ.
struct DropReading {
  // DOOR32.SYS line 9, "minutes left": kAuto reads seconds from a BBS that is
  // known to write them there (line 4 names WWIV), minutes from every other.
  enum class TimeUnit { kAuto, kMinutes, kSeconds };
  TimeUnit door32_time = TimeUnit::kAuto;
  // The texts are UTF-8 (a BBS that writes its users' names so): they are
  // translated to code page 437, a character without a glyph there as "?".
  bool utf8 = false;
};

// Reads the drop file `bytes`; `file_name` (a path, of which the last part
// counts) tells its kind when it is one of the three names, else its content
// does. True with `*drop` filled, or false with the sysop's line in `*error`.
bool ParseForeignDrop(const std::string& file_name, const std::string& bytes, const DropReading& reading,
                      ForeignDrop* drop, std::string* error);
inline bool ParseForeignDrop(const std::string& file_name, const std::string& bytes, ForeignDrop* drop,
                             std::string* error) {
  return ParseForeignDrop(file_name, bytes, DropReading{}, drop, error);
}

// The node that DORINFOx.DEF's name gives: x from 1 to 9 is that node, 0 is
// node 10 (DORINFO0.DEF); after that BBSes count on in two ways, told apart by
// the name's letter case: a small letter in an otherwise capital name counts a
// to z as 11 to 36 (DORINFOa.DEF), a letter in a name all of one case counts A
// to Z as 10 to 35 (DORINFOA.DEF, dorinfoa.def). 0 for DORINFO.DEF or a name
// of another kind. The command line's node beats it.
int DorInfoNameNode(const std::string& file_name);

}  // namespace vellomar
