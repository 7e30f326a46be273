// bbsfile: the BBS's binary files as JSON and back, for sysops and tests, and a
// check of a node's set-up. `bbsfile --help` tells the commands, the kinds and
// the settings; exit code 0 on success, 1 when a file cannot be read or written
// (or `check` finds a problem), 2 when the command line or the JSON is refused,
// in which case nothing is written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "door/startup.h"
#include "tools/byte_overlay.h"
#include "tools/gen_users.h"
#include "tools/drop_check.h"
#include "tools/json_depth.h"
#include "tools/locked_update.h"
#include "tools/node_check.h"
#include "tools/record_kinds.h"
#include "tools/replace_file.h"
#include "tools/string_table_json.h"
#include "tools/userbase_check.h"

using namespace vellomar;

namespace {

using bbsfile::ByteOverlay;
using bbsfile::Json;
using bbsfile::RecordKind;

constexpr int kFileError = 1;
// Every Fail with this code comes before an output file is touched, so a script can take 2 to mean
// that its target is unchanged.
constexpr int kRefused = 2;

const char kUsage[] =
    "usage: bbsfile read <kind> <file> [<out.json>]\n"
    "       bbsfile write [--replace] [--force] <kind> <in.json> <file>\n"
    "       bbsfile fields <kind>\n"
    "       bbsfile check <node>\n"
    "       bbsfile check --drop <file>\n"
    "       bbsfile check --users [<kind>:<dir>] [--download]\n"
    "       bbsfile gen-users <count> <out-file> [seed]\n"
    "       bbsfile --help | --version\n";

// The list of kinds comes from Kinds() at each call, so a kind added there shows up here; the rest
// of the text is fixed and has to be kept in step by hand.
std::string HelpText() {
  std::string kinds;
  for (const RecordKind& k : bbsfile::Kinds()) {
    std::string name = k.name;
    // Pads the name to nine columns, so "users" gets four blanks. A longer name would be cut, and
    // one of exactly nine characters would run into the file name.
    name.resize(9, ' ');
    kinds += "  " + name + k.file + "\n";
  }
  return std::string(
             "bbsfile: the BBS's binary files as JSON and back, and a check of a node's set-up.\n\n") +
         kUsage +
         "\n"
         "  read     prints the file as JSON (to <out.json> when given). Every byte is in\n"
         "           the JSON: the named fields, \"UnknownBytes\" for the bytes no field\n"
         "           names ({\"offset\": \"hex\"}), \"TrailingBytes\" for a last piece shorter\n"
         "           than a record. Writing that JSON gives the same file back. A file\n"
         "           whose size does not fit the kind is read with a warning.\n"
         "  write    writes the bytes the JSON names. Onto an existing file only those\n"
         "           bytes change (a text: its length byte and characters); with\n"
         "           --replace, or for a new file, every other byte is 0. The file is\n"
         "           written whole to a temporary file beside it and renamed into place,\n"
         "           with the old file's owner, group and permissions. The old file is\n"
         "           locked from its read to the rename, so writers at once lose no\n"
         "           change. A field the kind does not have, or JSON nested deeper than\n"
         "           100 levels, is refused (exit 2, file untouched); so is a target that\n"
         "           is read-only or no regular file (a FIFO, a device; exit 1), unless\n"
         "           --force: a read-only file is written and stays read-only, anything\n"
         "           else is replaced by a regular file. null leaves a user (or any\n"
         "           array entry) as it is.\n"
         "  fields   lists a kind's fields: offset, type, name and meaning.\n"
         "  check    checks the DOOR_ settings in the door's words (WRONG: the door\n"
         "           refuses it; warning: a name the door does not know), then shows\n"
         "           each DOS file the door uses on that node, the host path it\n"
         "           maps to and whether it is there, and the node's port and wire.\n"
         "           Exit 0 when all is there and right, 1 otherwise.\n"
         "           --drop: what the door reads from another BBS's drop file\n"
         "           (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF) that DOOR_DROP names: the kind,\n"
         "           the line, the caller; exit 1 with the door's reason when refused.\n"
         "           --users: what the top list would read from another BBS's user base\n"
         "           (TOPLIST_USERS, or enigma:DIR / synchronet:DIR named here; TOPLIST_RANK,\n"
         "           TOPLIST_MONTH_FILE, SBBSCTRL as the door reads them): the files, the\n"
         "           month it counts (Synchronet: what the month file holds, or that the\n"
         "           next run starts a new month), the users read and left out (deleted,\n"
         "           inactive, hidden), the fifteen of the report and its totals;\n"
         "           --download for the download ranking. It writes no file, the month\n"
         "           file neither. Exit 1 with the file and what is wrong when the base\n"
         "           is missing or damaged, or a setting is refused.\n"
         "  gen-users  a synthetic USERS.DAT of <count> users (same seed, same file).\n"
         "  \"-\" for a file or JSON: standard input or output.\n\n"
         "Kinds:\n" +
         kinds +
         "  Texts are code page 437 in the files and UTF-8 in the JSON.\n\n"
         "Settings (environment), as the door reads them, for check:\n"
         "  KOLTAN                  the BBS home directory, a DOS path (KOLTAN='C:\\KOLTAN')\n"
         "  DOOR_DRIVE_A..Z         the host directory that stands for the drive\n"
         "  DOOR_COM1..8            the wire of the port (stdio, fd:N, tcp:HOST:PORT,\n"
         "                          listen:HOST:PORT, a device path; optional ,telnet)\n"
         "  DOOR_COMn_BASE, _IRQ    the port's UART moved to a base/IRQ override\n"
         "  DOOR_FOSSIL             on (default) or off\n"
         "and for check --users, as the top list reads them:\n"
         "  TOPLIST_USERS           enigma:DIR (ENiGMA's db directory) or synchronet:DIR\n"
         "                          (Synchronet's data directory)\n"
         "  TOPLIST_RANK            month (default) or total\n"
         "  TOPLIST_MONTH_FILE      Synchronet's month file (default VELLOMAR.MON)\n"
         "  SBBSCTRL                Synchronet's ctrl directory (default DIR/../ctrl)\n"
         "  TZ                      the time zone of the month (ENiGMA)\n\n"
         "Exit codes: 0 done, 1 a file could not be read or written (check: a problem\n"
         "found), 2 the command line or the JSON was refused and nothing was written.\n";
}

// Returns the code it is given, so a caller can report and leave with one return statement.
// Standard error is used to keep the JSON on standard output parsable.
int Fail(int code, const std::string& message) {
  std::cerr << "bbsfile: " << message << "\n";
  return code;
}

// A decimal number without sign; false when it is not one or does not fit.
bool ParseCount(const std::string& text, uint64_t* out) {
  // Eighteen digits are at most 999999999999999999, below the 64-bit limit of about 1.8e19, so the
  // loop needs no overflow check. Leading zeros pass: "007" gives 7. On a refusal *out keeps its
  // old value.
  if (text.empty() || text.size() > 18) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

// Copies the stream without formatting, so blanks, line ends and zero bytes arrive unchanged. For
// an empty input the insertion sets failbit on ss but not on in, and the result is an empty string
// and true.
bool ReadAll(std::istream& in, std::string* bytes) {
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return !in.bad();
}

// The whole of a host file, or of standard input for "-".
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  if (path == "-") {
    if (ReadAll(std::cin, bytes)) return true;
    *error = "standard input: read failed";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened for reading";
    return false;
  }
  if (ReadAll(in, bytes)) return true;
  *error = path + ": read failed";
  return false;
}

// Only warns; the JSON stays as RecordToJson made it. `where` is a ready prefix, such as "user 3:
// " in the user file, or empty for a single-record kind.
void Note(const std::string& where, const std::vector<std::string>& inexact) {
  for (const std::string& name : inexact)
    std::cerr << "bbsfile: note: " << where << "field " << name
              << " holds bytes no JSON value gives back exactly; they are kept in UnknownBytes\n";
}

// The user file as a JSON array, streamed record by record from `in`: a user
// file may be very large. False when reading fails.
bool WriteUsersJson(const RecordKind& kind, std::istream& in, const std::string& path, std::ostream& out) {
  // One buffer serves all records. After a short last read its end still holds bytes of the record
  // before, so only the first `got` bytes may be used then.
  std::vector<uint8_t> rec(kind.size);
  std::vector<std::string> inexact;
  auto read_record = [&]() -> size_t {
    // When fewer bytes come than asked for, read() sets eofbit and failbit but keeps those bytes
    // and counts them in gcount(). The loop therefore goes by the count and not by the stream's
    // state.
    in.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
    return static_cast<size_t>(in.gcount());
  };
  out << "[";
  size_t n = 0, got;
  while ((got = read_record()) == kind.size) {
    inexact.clear();
    // The separator goes before each element, since it is not yet known whether another record
    // follows. After n++ the count is also this user's 1-based number for the note.
    out << (n++ == 0 ? "\n" : ",\n") << bbsfile::RecordToJson(kind, rec.data(), &inexact).dump(2);
    Note("user " + std::to_string(n) + ": ", inexact);
  }
  // What is left is shorter than a record. With 100-byte records, a file of 250 bytes ends with n
  // = 2 and got = 50, and the warning names 2 * 100 + 50 = 250.
  if (got > 0) {
    Json trailing = Json::object();
    trailing[bbsfile::kTrailingBytes] = bbsfile::ToHex(rec.data(), got);
    out << (n == 0 ? "\n" : ",\n") << trailing.dump(2);
    std::cerr << "bbsfile: warning: " << path << " is " << n * kind.size + got << " bytes, not a whole number of "
              << kind.size << "-byte records; the last " << got << " bytes are kept as the last element, TrailingBytes\n";
  }
  out << (n == 0 && got == 0 ? "]\n" : "\n]\n");
  // The normal end of the file leaves eofbit and failbit set, so only badbit counts as a failure
  // here.
  return !in.bad();
}

// The JSON of a whole file of one of the other kinds.
Json FileToJson(const RecordKind& kind, const std::string& bytes) {
  // A string table goes to its own converter. For the other kinds RecordToJson gets a bare pointer
  // without a length, so `bytes` must hold at least kind.size bytes; ReadCommand refuses a shorter
  // file before it calls this.
  if (kind.name == "strings") return bbsfile::StringTableToJson(bytes);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<std::string> inexact;
  Json record = bbsfile::RecordToJson(kind, data, &inexact);
  Note("", inexact);
  if (bytes.size() > kind.size)
    record[bbsfile::kTrailingBytes] = bbsfile::ToHex(data + kind.size, bytes.size() - kind.size);
  return record;
}

// A file longer than its kind's record (a string table: other than 200 records of
// 256 bytes) is read all the same, with a word on standard error.
void WarnOfSize(const RecordKind& kind, size_t size, const std::string& where) {
  size_t expected = kind.size;
  std::string what = "one " + std::to_string(kind.size) + "-byte record";
  if (kind.name == "strings") {
    expected = bbsfile::kStringTableBytes;
    what = "200 records of 256 bytes";
  }
  if (size == expected) return;
  std::cerr << "bbsfile: warning: " << where << " is " << size << " bytes, but a " << kind.name << " file is " << what
            << " (" << expected << " bytes); read all the same, "
            << (kind.name == "strings" ? "\"Records\" tells how many it holds"
                                       : "the bytes after the record in \"TrailingBytes\"")
            << "\n";
}

int ReadCommand(const RecordKind& kind, const std::string& path, const std::string& json_path) {
  std::string error;
  std::ostringstream json_text;
  // JSON meant for a file is gathered in memory and handed over after the whole input has been
  // read, so a failed read leaves an existing JSON file as it was. For "-" it goes straight out,
  // and a user file that fails midway has by then printed its first records.
  std::ostream& out = json_path == "-" ? static_cast<std::ostream&>(std::cout) : json_text;
  std::error_code ec;
  if (path != "-" && std::filesystem::is_directory(path, ec))
    return Fail(kFileError, path + ": is a directory, not a " + kind.name + " file");
  // A FIFO, a device or a socket is refused as `write` refuses it: reading one
  // would wait for a writer, or never end.
  if (path != "-") {
    // status() follows symbolic links, so a link to a regular file passes and a link to a device
    // is refused. A path that does not exist passes too and is reported when it cannot be opened.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
      const char* what = std::filesystem::is_fifo(st)              ? "a FIFO"
                         : std::filesystem::is_character_file(st) ? "a character device"
                         : std::filesystem::is_block_file(st)     ? "a block device"
                         : std::filesystem::is_socket(st)         ? "a socket"
                                                                  : "something else";
      return Fail(kFileError, path + ": is " + what + ", not a regular file; nothing read");
    }
  }
  if (kind.name == "users") {
    std::ifstream file;
    if (path != "-") {
      file.open(path, std::ios::binary);
      if (!file) return Fail(kFileError, path + ": cannot be opened for reading");
    }
    if (!WriteUsersJson(kind, path == "-" ? std::cin : file, path == "-" ? "standard input" : path, out))
      return Fail(kFileError, path + ": read failed");
  } else {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes, &error)) return Fail(kFileError, error);
    // FileToJson does not check the length itself, so this test must stay ahead of it. String
    // tables are exempt, because their converter takes the string together with its size.
    if (kind.name != "strings" && bytes.size() < kind.size)
      return Fail(kFileError, path + ": " + std::to_string(bytes.size()) + " bytes, shorter than one " + kind.name +
                                  " record (" + std::to_string(kind.size) + " bytes)");
    WarnOfSize(kind, bytes.size(), path == "-" ? "standard input" : path);
    out << FileToJson(kind, bytes).dump(2) << "\n";
  }
  if (json_path == "-") {
    // A full disk may show only when the buffer is written out, so the flush has to come before
    // good().
    std::cout.flush();
    return std::cout.good() ? 0 : Fail(kFileError, "writing the JSON failed");
  }
  if (!bbsfile::ReplaceFile(json_path, json_text.str(), &error)) return Fail(kFileError, error);
  return 0;
}

// The bytes the JSON names for `kind`; false with a message when it is refused.
bool JsonToBytes(const RecordKind& kind, const Json& doc, const std::string& where, ByteOverlay* out,
                 std::string* error) {
  // On false `out` may already hold the bytes of earlier users or fields, so the caller has to
  // drop it.
  if (kind.name == "strings") return bbsfile::JsonToStringTable(doc, where, out, error);
  auto put_trailing = [&](const Json& value, size_t at, const std::string& place) {
    std::vector<uint8_t> bytes;
    if (!value.is_string() || !bbsfile::FromHex(value.get<std::string>(), &bytes)) {
      *error = place + ": \"TrailingBytes\" must be a text of hexadecimal byte pairs";
      return false;
    }
    // For users, a tail of kind.size bytes or more would hold a whole record, which belongs in the
    // array as an element. Other kinds accept any length, since a read keeps all that follows
    // their one record.
    if (kind.name == "users" && bytes.size() >= kind.size) {
      *error = place + ": \"TrailingBytes\" must be shorter than a record (" + std::to_string(kind.size) + " bytes)";
      return false;
    }
    out->Reserve(at);
    out->Put(at, bytes.data(), bytes.size());
    return true;
  };
  if (kind.name == "users") {
    if (!doc.is_array()) {
      *error = where + ": expected a JSON array of users";
      return false;
    }
    // Element i owns the bytes from i * kind.size on: with 100-byte records the third user, i = 2,
    // starts at 200. Dropping an element from the array therefore moves every later user down;
    // null holds the place.
    for (size_t i = 0; i < doc.size(); ++i) {
      const std::string place = where + ": user " + std::to_string(i + 1);
      const Json& u = doc[i];
      if (u.is_null()) {  // that user stays as the file has it (a new file: zeros)
        // Reserving to the end of this record keeps the length right when null comes last: [null,
        // null] with 100-byte records makes a new file of 200 zero bytes and not an empty one.
        out->Reserve((i + 1) * kind.size);
        continue;
      }
      if (u.is_object() && u.contains(bbsfile::kTrailingBytes)) {
        // The tail starts where the last whole record ends, at i * kind.size. An element after it
        // would turn its place into that of a full record, so it must be last, and fields beside
        // it are refused.
        if (u.size() != 1 || i + 1 != doc.size()) {
          *error = place + ": \"TrailingBytes\" stands alone, in the last element";
          return false;
        }
        if (!put_trailing(u[bbsfile::kTrailingBytes], i * kind.size, place)) return false;
        continue;
      }
      if (!bbsfile::JsonToRecord(kind, u, place, i * kind.size, out, error)) return false;
    }
    return true;
  }
  if (doc.is_object() && doc.contains(bbsfile::kTrailingBytes)) {
    // The copy leaves the tail out so that JsonToRecord sees only members of the record itself.
    // The record is laid at 0 first, then the tail at kind.size; when the record is refused the
    // tail is not looked at.
    Json record = doc;
    record.erase(bbsfile::kTrailingBytes);
    return bbsfile::JsonToRecord(kind, record, where, 0, out, error) &&
           put_trailing(doc[bbsfile::kTrailingBytes], kind.size, where);
  }
  return bbsfile::JsonToRecord(kind, doc, where, 0, out, error);
}

int WriteCommand(const RecordKind& kind, const std::string& json_path, const std::string& out_path, bool replace,
                 bool force) {
  std::string text, error;
  if (!ReadWholeFile(json_path, &text, &error)) return Fail(kFileError, error);
  const std::string where = json_path == "-" ? "standard input" : json_path;
  // Depth is measured on the raw text, so input that is nested too deep never reaches Json::parse.
  if (bbsfile::JsonDepth(text) > bbsfile::kMaxJsonDepth)
    return Fail(kRefused, where + ": the JSON is nested deeper than " + std::to_string(bbsfile::kMaxJsonDepth) +
                              " levels, more than any BBS file needs; nothing written");
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(kRefused, where + ": not valid JSON: " + e.what());
  }

  // The whole JSON is checked before any file is touched.
  ByteOverlay overlay;
  // Conversion is finished here, before a target is opened; on a refusal the half-filled overlay
  // is dropped by the return.
  if (!JsonToBytes(kind, doc, where, &overlay, &error)) return Fail(kRefused, error + "; nothing written");

  if (out_path == "-") {
    // Standard output has no old contents to lay the bytes over, so the overlay is written alone,
    // as with --replace.
    const std::string bytes = overlay.Apply("", true);
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    return std::cout.good() ? 0 : Fail(kFileError, "writing to standard output failed");
  }
  // UpdateFile is given a function and not finished bytes, so the overlay can be laid over the
  // contents it hands in. A null pointer stands for no old contents: Apply then starts from an
  // empty string and fills with zeros.
  auto make = [&](const std::string* existing) { return overlay.Apply(existing ? *existing : "", replace); };
  if (!bbsfile::UpdateFile(out_path, force, !replace, make, &error)) return Fail(kFileError, error);
  return 0;
}

int FieldsCommand(const RecordKind& kind) {
  std::ostringstream out;
  out << kind.name << ": " << kind.file << "\n";
  // setw holds for the next item only and is repeated for each column, while left stays in force
  // for the rows below.
  out << std::left << std::setw(15) << "offset" << " " << std::setw(15) << "type" << " " << std::setw(19) << "field"
      << " meaning\n";
  for (const bbsfile::Field& f : kind.fields) {
    std::string offset = std::to_string(f.offset);
    // For an array the row gives a formula: offset 10, stride 4 and count 5 print as "10+4*i" with
    // " x5" after the type, so entry i = 2 lies at 18.
    if (f.count > 1) offset += "+" + std::to_string(f.stride) + "*i";
    std::string type = bbsfile::TypeName(f);
    if (f.count > 1) type += " x" + std::to_string(f.count);
    out << std::setw(15) << offset << " " << std::setw(15) << type << " " << std::setw(19) << f.name << " " << f.meaning
        << "\n";
  }
  out << "Other bytes: \"" << bbsfile::kUnknownBytes << "\" {\"offset\": \"hex\"}; after the last whole record: \""
      << bbsfile::kTrailingBytes << "\".\n";
  std::cout << out.str();
  std::cout.flush();
  return std::cout.good() ? 0 : kFileError;
}

// Needs at least two arguments, which Run has checked. The seed is 1 when none is given, so
// repeated runs without one ask for the same data.
int GenUsersCommand(const std::vector<std::string>& args) {
  uint64_t count = 0, seed = 1;
  if (!ParseCount(args[0], &count))
    return Fail(kRefused, "gen-users: the count must be a whole number, not \"" + args[0] + "\"");
  if (args.size() > 2 && !ParseCount(args[2], &seed))
    return Fail(kRefused, "gen-users: the seed must be a whole number, not \"" + args[2] + "\"");
  std::string error;
  if (!bbsfile::GenerateUsers(count, seed, args[1], &error)) return Fail(kFileError, error);
  return 0;
}

int CheckCommand(const std::string& node_text) {
  uint64_t node = 0;
  // ParseCount refuses signs, so "-1" fails there and 0 fails at the lower bound; what passes is
  // at most 225 and fits the int cast below.
  if (!ParseCount(node_text, &node) || node < 1 || node > 225)
    return Fail(kRefused, "check: the node must be a number from 1 to 225, not \"" + node_text + "\"");
  std::ostringstream out;
  int code = bbsfile::CheckNode(static_cast<int>(node), out);
  std::cout << out.str();
  std::cout.flush();
  return code;
}

// On null the message is already printed and *code holds the exit code; on success *code is left
// alone. Callers therefore return `code` only in the null case.
const RecordKind* KindOrNull(const std::string& name, int* code) {
  const RecordKind* kind = bbsfile::FindKind(name);
  if (kind == nullptr) *code = Fail(kRefused, "unknown kind \"" + name + "\"; kinds: " + bbsfile::KindNames());
  return kind;
}

// Takes the arguments by value because it consumes them: the command word and the flags are
// erased, and what remains is counted before it is used by position.
int Run(std::vector<std::string> args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
    std::cout << HelpText();
    std::cout.flush();
    return std::cout.good() ? 0 : kFileError;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "bbsfile " << kDoorVersion << "\n";
    return 0;
  }
  if (args.empty()) return Fail(kRefused, std::string("no command\n") + kUsage);
  const std::string command = args[0];
  args.erase(args.begin());
  bool replace = false, force = false;
  if (command == "write") {
    // Flags may stand anywhere after `write`. Only the first of each is taken out, so a second
    // --force stays as an argument and makes the count wrong. For other commands neither is
    // recognised.
    for (const auto& [flag, set] : {std::pair{"--replace", &replace}, std::pair{"--force", &force}}) {
      for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == flag) {
          *set = true;
          args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }
  auto wrong_count = [&](const std::string& counts) {
    return Fail(kRefused, command + " takes " + counts + (counts == "1" ? " argument\n" : " arguments\n") + kUsage);
  };
  int code = 0;
  if (command == "gen-users") {
    if (args.size() < 2 || args.size() > 3) return wrong_count("2 or 3");
    return GenUsersCommand(args);
  }
  // The two option forms must be tested before the plain `check` below, which would refuse the
  // count or take the option for a node.
  if (command == "check" && !args.empty() && args[0] == "--drop") {
    if (args.size() != 2) return wrong_count("--drop and 1");
    std::ostringstream out;
    const int checked = bbsfile::CheckDropFile(args[1], out);
    std::cout << out.str();
    std::cout.flush();
    return checked;
  }
  if (command == "check" && !args.empty() && args[0] == "--users") {
    args.erase(args.begin());
    bool download = false;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--download") {
        download = true;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (args.size() > 1) return wrong_count("--users and at most 1");
    std::string named = args.empty() ? "" : args[0];
    // Only the colon is tested here; CheckUserBase gets the text as it stands. An empty text means
    // that no base was named on the command line.
    if (!named.empty() && named.find(':') == std::string::npos)
      return Fail(kRefused, "check --users: name the base as enigma:DIR or synchronet:DIR, not \"" + named + "\"");
    std::ostringstream out;
    const int checked = bbsfile::CheckUserBase(named, download, out);
    std::cout << out.str();
    std::cout.flush();
    return checked;
  }
  if (command == "check") {
    if (args.size() != 1) return wrong_count("1");
    return CheckCommand(args[0]);
  }
  if (command == "fields") {
    if (args.size() != 1) return wrong_count("1");
    const RecordKind* kind = KindOrNull(args[0], &code);
    return kind ? FieldsCommand(*kind) : code;
  }
  if (command == "read") {
    if (args.size() != 2 && args.size() != 3) return wrong_count("2 or 3");
    const RecordKind* kind = KindOrNull(args[0], &code);
    return kind ? ReadCommand(*kind, args[1], args.size() == 3 ? args[2] : "-") : code;
  }
  if (command == "write") {
    if (args.size() != 3) return wrong_count("3");
    const RecordKind* kind = KindOrNull(args[0], &code);
    return kind ? WriteCommand(*kind, args[1], args[2], replace, force) : code;
  }
  return Fail(kRefused, "unknown command \"" + command + "\"\n" + kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first input or output. Standard output is then buffered by the stream
  // itself, which is why results are flushed before good() is asked for the exit code.
  std::ios::sync_with_stdio(false);
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    // Nothing above should throw; a surprise still ends with a message, not a crash.
    return Fail(kFileError, std::string("internal error: ") + e.what());
  }
}
