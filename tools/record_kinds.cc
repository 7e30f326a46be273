/*
 * Describes the BBS's binary records as tables of named fields and converts records to JSON and
 * back by those tables. RecordToJson passes each field through ExactValue, which writes the value
 * back on trial with ValueFromJson and accepts it only when the same bytes result; bytes that no
 * accepted value accounts for go out as unknown runs. JsonToRecord lays the unknown runs and then
 * the named fields into a ByteOverlay, which marks the bytes it was given. Both directions read
 * the tables in Kinds, so a changed offset or type alters reading and writing together.
 */
#include "tools/record_kinds.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "door/record_bytes.h"
#include "tools/byte_overlay.h"
#include "platform/host/cp437.h"

namespace vellomar {

namespace bbsfile {

// This key sits in the same JSON object as the field names, so no field may bear it: JsonToRecord
// skips it when it looks up fields.
const char kUnknownBytes[] = "UnknownBytes";
const char kTrailingBytes[] = "TrailingBytes";

namespace {

using T = FieldType;

// `max` leaves out the length byte, so the field takes max + 1 bytes: Handle at 0 with a max of 30
// fills bytes 0 to 30, and Location starts at 31.
Field Text(const char* name, size_t at, size_t max, const char* meaning) {
  return Field{name, at, T::kText, max, 1, 0, meaning};
}
// The type alone fixes the width, so max stays 0. A count of 1 is what makes RecordToJson give a
// plain value instead of an array.
Field Of(const char* name, size_t at, FieldType type, const char* meaning) {
  return Field{name, at, type, 0, 1, 0, meaning};
}
// `stride` is the distance from the start of one element to the start of the next. For texts it
// has to cover the length byte too, as with a max of 65 and a stride of 66.
Field Array(const char* name, size_t at, FieldType type, size_t max, int count, size_t stride, const char* meaning) {
  return Field{name, at, type, max, count, stride, meaning};
}

// The user record: USERS.DAT, and the first 1000 bytes of the drop record.
std::vector<Field> UserFields() {
  // DropFields starts from this same list, so an offset changed here moves in both kinds. Bytes
  // without an entry, such as 219 to 226 between Calls and UpFiles, are not lost: they are never
  // marked as covered and so count as unknown.
  return {
      Text("Handle", 0, 30, "the user's alias on the BBS; ranked and shown by the top list"),
      Text("Location", 31, 30, "group or location; the top list's group/location column"),
      Text("RealName", 62, 30, "the user's full name"),
      Text("NetName", 93, 30, "network name"),
      Text("Password", 124, 15, "the user's password"),
      Text("Phone", 140, 30, "telephone number"),
      Text("Computer", 171, 30, "computer type"),
      Text("ConfAccess", 202, 3, "conference access group; names the conference description files"),
      Of("Conference", 206, T::kInt32, "current conference number"),
      Of("PageLength", 210, T::kByte, "the caller's screen length in lines (page pause)"),
      Of("Ratio", 212, T::kByte, "upload/download ratio factor"),
      Of("RatioType", 213, T::kByte, "0 NONE, 1 FILES&BYTES, 2 FILES, 3 BYTES, 4 DISABLED"),
      Of("Security", 214, T::kByte, "security level"),
      Of("Calls", 215, T::kInt32, "number of calls; the top list's calls column"),
      Of("UpFiles", 227, T::kInt32, "files uploaded, all time"),
      Of("DownFiles", 231, T::kInt32, "files downloaded, all time"),
      Of("UpBytes", 235, T::kDouble, "bytes uploaded, all time"),
      Of("DownBytes", 243, T::kDouble, "bytes downloaded, all time"),
      Of("ByteLimitUsed", 251, T::kInt32, "bytes counted against the byte allowance"),
      Of("ByteLimit", 255, T::kInt32, "byte allowance"),
      Of("MsgLeft", 259, T::kInt32, "messages written"),
      Of("MsgRead", 263, T::kInt32, "messages read"),
      Of("CpsUp", 267, T::kInt32, "characters per second of the last upload"),
      Of("CpsDown", 271, T::kInt32, "characters per second of the last download"),
      Of("MonthUpBytes", 291, T::kInt32, "bytes uploaded this month; the upload ranking key"),
      Of("MonthUpFiles", 295, T::kInt32, "files uploaded this month"),
      Of("MonthDownBytes", 299, T::kInt32, "bytes downloaded this month; the download ranking key"),
      Of("MonthDownFiles", 303, T::kInt32, "files downloaded this month"),
      Text("LastDateOn", 323, 44, "date of the last call, as the BBS wrote it"),
      Of("TimeLeft", 368, T::kInt32, "time left for the call, seconds"),
      Of("NodeInfo", 384, T::kInt32, "copied into the node file"),
      Of("ChatTime", 392, T::kInt32, "total sysop chat time, seconds"),
      Of("LongestChat", 396, T::kInt32, "longest single chat, seconds"),
      Of("Language", 400, T::kByte, "language 1 to 5: text directory and string table"),
      Of("Protocol", 401, T::kByte, "default transfer protocol: 0 none, else a ProtocolNames entry"),
      Of("Hidden", 403, T::kFlag, "hidden user: the top list skips the record (any value but 0)"),
      Text("SentBy", 405, 99, "text shown by the SENTBY code"),
      Of("FlagF", 506, T::kFlag, "one source of the status line's F flag"),
      Of("WhoFlag", 525, T::kFlag, "WHO1 shows YES when set; copied into the node file"),
      Text("DoorStartTime", 675, 8, "HH:MM:SS the call's time is counted from"),
      Text("OnlineBaud", 684, 6, "connection speed as text"),
      Text("BaudStr", 691, 41, "connection description as text"),
  };
}

// The drop record: the caller's user record, the node's run-time flags inside it,
// and the node data after it.
std::vector<Field> DropFields() {
  // The flags from 754 to 765 lie inside the first 1000 bytes, in room that UserFields leaves free
  // after BaudStr ends at 732. The names added here must differ from the user's, because both sets
  // become keys of one JSON object.
  std::vector<Field> f = UserFields();
  std::vector<Field> node = {
      Of("FlagS", 754, T::kFlag, "status flag S"),
      Of("FlagC", 755, T::kFlag, "status flag C"),
      Of("StatusLineOn", 756, T::kFlag, "the sysop status line is shown"),
      Of("CaptureOn", 757, T::kFlag, "output is copied to the capture file KOLCAP.<DropNode>"),
      Of("SysopFlagF", 758, T::kFlag, "status flag F, together with FlagF"),
      Of("ChatRequest", 760, T::kFlag, "a chat request is pending"),
      Text("Graphics", 761, 3, "\"ANS\" for a caller with ANSI, else plain text"),
      Of("LocalOnly", 765, T::kFlag, "nothing is sent to the comm port"),
      Of("Node1114", 1114, T::kInt32, "passed on to the node file (its offset 62)"),
      Of("DropNode", 1118, T::kByte, "node number as the BBS wrote it: names KOLCAP, LOG and EVENTS files"),
      Of("Node1119", 1119, T::kByte, "passed on to the node file (its offset 105)"),
  };
  f.insert(f.end(), node.begin(), node.end());
  return f;
}

// CONFIG.<node>. The protocol names are given for protocols 1 to 20: beyond them
// the table runs into the language directories.
std::vector<Field> ConfigFields() {
  // Protocol n's name starts at 4028 + 31n and language n's directory at 4643 + 61n, while the
  // JSON arrays count from 0; hence the one stride added to each offset. Protocol 20 takes bytes
  // 4648 to 4678. A 21st would take 4679 to 4709 and run into the directory of language 1, which
  // starts at 4704.
  return {
      Text("BoardName", 0, 30, "name of the BBS"),
      Text("SysopName", 31, 30, "the sysop's name"),
      Text("BoardLocation", 62, 50, "where the BBS is"),
      Text("SystemDir", 113, 60, "DOS directory of STRS<l>.<node>, CONFCFG.<node> and WORDWRAP.CFG"),
      Text("DataDir", 174, 255, "DOS directory of USERS.DAT, BBS<n>.DAT, KOLDOOR/SXDOOR, NODE and EVENTS files"),
      Text("NfoDir", 601, 121, "DOS directory of the conference description files (.NFO)"),
      Text("LogDir", 723, 121, "DOS directory of the capture files KOLCAP.<n> and activity logs LOG<n>.TXT"),
      Of("IrqOverride", 845, T::kByte, "0: the port's standard IRQ; else this IRQ, with the two overrides below"),
      Text("VectorOverride", 846, 3, "interrupt vector number as decimal text (with IrqOverride)"),
      Text("BaseOverride", 850, 5, "port base address as decimal text (with IrqOverride)"),
      Of("CommDriver", 856, T::kByte, "1 FOSSIL, 2 UART; any other value: no port"),
      Of("ComPort", 857, T::kByte, "port number from 1 (COM1); its wire is the setting DOOR_COM<n>"),
      Of("ConnectSpeed", 858, T::kInt32, "port speed in bits per second; 0 = local logon, no port"),
      Of("Parity", 862, T::kChar, "parity letter (N, E, O)"),
      Of("DataBits", 863, T::kByte, "data bits"),
      Of("StopBits", 864, T::kByte, "stop bits"),
      Text("HangupText", 938, 143, "sent to the modem with two carriage returns before hanging up"),
      Text("OffHookCommand", 1082, 255, "modem command that takes the line off hook"),
      Of("RingLights", 1532, T::kFlag, "the ring alert flashes the border and keyboard lights"),
      Of("RingSound", 1533, T::kFlag, "the ring alert sounds a tone"),
      Of("UseSxDoor", 1538, T::kFlag, "read SXDOOR.<node> after KOLDOOR.<node>, in its place"),
      Of("BlankerOn", 1541, T::kFlag, "local screen blanker active"),
      Of("BlankDelay", 1542, T::kInt16, "idle seconds before the local screen blanks"),
      Of("StatusForeground", 1546, T::kByte, "status line foreground colour"),
      Of("StatusBackground", 1547, T::kByte, "status line background colour"),
      Of("StatusHighlight", 1548, T::kByte, "status line highlight colour"),
      Of("MonoDisplay", 1553, T::kFlag, "monochrome local screen"),
      Of("ConfNumByPosition", 1556, T::kFlag, "CONFNUM counts conferences in description-file order"),
      Array("SysopMacros", 2313, T::kText, 65, 20, 66, "sysop macros Shift-F1..F10, Ctrl-F1..F10"),
      Array("ProtocolNames", 4028 + 31, T::kText, 30, 20, 31, "names of transfer protocols 1 to 20"),
      Array("LanguageDirs", 4643 + 61, T::kText, 60, 5, 61, "DOS text directories of languages 1 to 5"),
      Array("ScreenLines", 5317, T::kFlag, 0, 6, 1, "local screen modes of 25, 30, 34, 43, 50, 60 lines"),
      Of("RingAlertOn", 5330, T::kFlag, "ring alert during a local logon"),
  };
}

// BBS<n>.DAT: the first record's totals.
std::vector<Field> StatsFields() {
  // The totals are signed 32-bit numbers, so 2147483647 is the largest one a field can hold. They
  // take up bytes 286 to 305; the rest of the 350 has no field and counts as unknown.
  return {
      Of("StatCalls", 286, T::kInt32, "calls to the node; summed into the report's totals"),
      Of("StatUpFiles", 290, T::kInt32, "files uploaded on the node"),
      Of("StatDownFiles", 294, T::kInt32, "files downloaded on the node"),
      Of("StatUpBytes", 298, T::kInt32, "bytes uploaded on the node"),
      Of("StatDownBytes", 302, T::kInt32, "bytes downloaded on the node"),
  };
}

// NODE.<node>, as the door writes it.
std::vector<Field> NodeFields() {
  // These fields fill the 106 bytes without a gap, from Handle at 0 to Node1119 at 105, so a new
  // one would overlap another. WhoFlag is a byte here but a flag in the user record: the same
  // stored 1 reads as 1 from this file and as true from that one.
  return {
      Text("Handle", 0, 30, "the caller's handle"),
      Text("Location", 31, 30, "the caller's location"),
      Of("Node1114", 62, T::kInt32, "drop record offset 1114"),
      Of("ConnectSpeed", 66, T::kInt32, "ConnectSpeed of the configuration"),
      Of("WhoFlag", 70, T::kByte, "the caller's WhoFlag"),
      Of("Activity", 71, T::kByte, "17 during a sysop chat, 0 when the door closes"),
      Text("ActivityText", 72, 20, "activity text (empty)"),
      Of("TimeLeft", 93, T::kInt32, "the caller's TimeLeft"),
      Of("NodeInfo", 97, T::kInt32, "the caller's NodeInfo"),
      Of("Conference", 101, T::kInt32, "the caller's Conference"),
      Of("Node1119", 105, T::kByte, "drop record offset 1119"),
  };
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to it and
// pointers into it stay valid. Each entry's size must reach past the end of its last field,
// because ValueToJson reads at the field's offset without checking it against the record's size.
const std::vector<RecordKind>& Kinds() {
  static const std::vector<RecordKind> kinds = {
      {"config", 10000, ConfigFields(), "CONFIG.<node> in the BBS home (KOLTAN): one 10000-byte record"},
      {"drop", 1453, DropFields(), "KOLDOOR.<node> / SXDOOR.<node> in DataDir: one 1453-byte record"},
      {"users", 1000, UserFields(), "USERS.DAT in DataDir: 1000-byte records, a JSON array of users"},
      {"stats", 350, StatsFields(), "BBS<n>.DAT in DataDir: 350-byte records, the first one's totals"},
      {"node", 106, NodeFields(), "NODE.<node> in DataDir: one 106-byte record"},
      // Entries of the string table; bbsfile reads and writes it as a whole (tools/string_table_json.h).
      {"strings", 256, {Text("1..200", 0, 255, "entry n in record n - 1: an object {\"71\": \"text\", ...}")},
       "STRS<language>.<node> in SystemDir: 256-byte records, an object of entry numbers"},
  };
  return kinds;
}

namespace {

// UTF-8 to CP437; false when a character has no CP437 glyph or the UTF-8 is bad.
bool ToCp437(const std::string& utf8, std::string* out) { return pc::Utf8ToCp437(utf8, out); }

// Null stands for a value that JSON cannot carry; ExactValue passes it on and RecordToJson then
// lists the field as inexact.
Json ValueToJson(const Field& f, const uint8_t* rec, size_t at) {
  switch (f.type) {
    case T::kText: return pc::Cp437ToUtf8(GetText(rec, at, f.max));
    // A zero byte becomes the empty string, which ValueFromJson turns back into zero.
    case T::kChar: return rec[at] == 0 ? std::string() : pc::Cp437ToUtf8(std::string(1, static_cast<char>(rec[at])));
    case T::kByte: return rec[at];
    // 0 and 1 as false and true; any other byte as its number, so it is kept.
    case T::kFlag: return rec[at] <= 1 ? Json(rec[at] == 1) : Json(rec[at]);
    // The cast brings back the sign: the bytes FF FF are -1, not 65535.
    case T::kInt16: return static_cast<int16_t>(GetUint16(rec, at));
    case T::kInt32: return GetInt32(rec, at);
    case T::kDouble: {
      double d = GetDouble(rec, at);
      // JSON has no NaN or infinity: such a value is kept as unknown bytes.
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
  }
  return nullptr;
}

// Takes only numbers that JSON holds as integers, so 5.0 is refused. On false *out is left as it
// was.
bool WholeNumber(const Json& v, int64_t lo, int64_t hi, int64_t* out) {
  if (v.is_number_integer()) {
    // An unsigned value is compared before it is converted: 18446744073709551615 read as int64_t
    // would turn into -1 and pass for an int16. Checking `hi` is enough here, because no caller
    // has a `lo` above 0.
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(hi)) return false;
      *out = static_cast<int64_t>(u);
      return true;
    }
    int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
  }
  return false;
}

// The wording for error messages. The limits repeat those that ValueFromJson enforces, so the two
// have to be changed together.
std::string TypeText(const Field& f) {
  switch (f.type) {
    case T::kText: return "a text of at most " + std::to_string(f.max) + " characters";
    case T::kChar: return "a text of at most one character";
    case T::kByte: return "a whole number from 0 to 255";
    case T::kFlag: return "true, false or a number from 0 to 255";
    case T::kInt16: return "a whole number from -32768 to 32767";
    case T::kInt32: return "a whole number from -2147483648 to 2147483647";
    case T::kDouble: return "a number";
  }
  return "";
}

// Stores one JSON value in the bytes of its field that it gives: a text its
// length byte and characters (the bytes after them stay as they are, as on the
// BBS). False when it does not fit the field.
bool ValueFromJson(const Field& f, const Json& v, ByteOverlay* out, size_t at) {
  // Eight bytes hold the widest fixed-size type, the double; texts are built in a string of their
  // own.
  uint8_t b[8] = {};
  int64_t n = 0;
  switch (f.type) {
    case T::kText:
    case T::kChar: {
      if (!v.is_string()) return false;
      std::string text;
      if (!ToCp437(v.get<std::string>(), &text)) return false;
      if (f.type == T::kChar) {
        if (text.size() > 1) return false;
        b[0] = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        out->Put(at, b, 1);
        return true;
      }
      // The limit is checked after conversion because it counts code page 437 characters, one byte
      // each: thirty "é" are 60 bytes of UTF-8 and still fit a field of 30.
      if (text.size() > f.max) return false;
      // One byte is enough for the length, as no field in the tables has a max above 255. "Zap" is
      // put as four bytes: 3, Z, a, p.
      std::string field(1, static_cast<char>(text.size()));
      field += text;
      out->Put(at, reinterpret_cast<const uint8_t*>(field.data()), field.size());
      return true;
    }
    case T::kByte:
      if (!WholeNumber(v, 0, 255, &n)) return false;
      b[0] = static_cast<uint8_t>(n);
      out->Put(at, b, 1);
      return true;
    case T::kFlag:
      // Both true and 1 store the byte 1. Other numbers are taken as well, so that a flag byte
      // such as 7, which ValueToJson gives as a number, can be written back.
      if (v.is_boolean()) {
        b[0] = v.get<bool>() ? 1 : 0;
      } else if (WholeNumber(v, 0, 255, &n)) {
        b[0] = static_cast<uint8_t>(n);
      } else {
        return false;
      }
      out->Put(at, b, 1);
      return true;
    case T::kInt16:
      if (!WholeNumber(v, -32768, 32767, &n)) return false;
      PutUint16(b, 0, static_cast<uint16_t>(static_cast<int16_t>(n)));
      out->Put(at, b, 2);
      return true;
    case T::kInt32:
      if (!WholeNumber(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n)) return false;
      PutInt32(b, 0, static_cast<int32_t>(n));
      out->Put(at, b, 4);
      return true;
    case T::kDouble:
      // Whole numbers are welcome here too; beyond 2^53 they may be rounded to the nearest double.
      if (!v.is_number()) return false;
      PutDouble(b, 0, v.get<double>());
      out->Put(at, b, 8);
      return true;
  }
  return false;
}

// Why a value does not fit its field, for the message.
std::string Problem(const Field& f, const Json& v) {
  // Called after ValueFromJson has refused the value. The conversion is tried once more to tell a
  // character that cannot be stored from a wrong type, a length or a range, which share the second
  // message.
  std::string text;
  if ((f.type == T::kText || f.type == T::kChar) && v.is_string() && !ToCp437(v.get<std::string>(), &text))
    return "holds a character that code page 437 does not have: " + v.dump();
  return "must be " + TypeText(f) + " (got " + v.dump() + ")";
}

// The JSON value of one field (or array element) at `at` when it gives the
// record's bytes back exactly; null otherwise. The bytes it gives are marked in
// `covered`.
Json ExactValue(const Field& f, const uint8_t* rec, size_t size, size_t at, std::vector<uint8_t>* covered) {
  // The trial is laid at the same offset as in the record, so trial.bytes[i] and rec[i] can be
  // compared directly. A string[30] whose length byte is 200 fails here: whatever text was read,
  // ValueFromJson never writes a length above 30, so the bytes cannot agree.
  Json v = ValueToJson(f, rec, at);
  if (v.is_null()) return v;
  ByteOverlay trial;
  if (!ValueFromJson(f, v, &trial, at)) return nullptr;
  for (size_t i = at; i < trial.size() && i < size; ++i)
    if (trial.given[i] && trial.bytes[i] != rec[i]) return nullptr;
  // Marking waits until all the bytes have agreed. A field that fails thus leaves `covered`
  // untouched, and its bytes still count as unknown.
  for (size_t i = at; i < trial.size() && i < size; ++i)
    if (trial.given[i]) (*covered)[i] = 1;
  return v;
}

}  // namespace

// The name must match exactly, case included; null when there is no such kind. The pointer leads
// into the table of Kinds, so the caller must not free it.
const RecordKind* FindKind(const std::string& name) {
  for (const RecordKind& k : Kinds())
    if (k.name == name) return &k;
  return nullptr;
}

// Gives "config, drop, users, stats, node, strings", in the order of the table.
std::string KindNames() {
  std::string s;
  for (const RecordKind& k : Kinds()) s += (s.empty() ? "" : ", ") + k.name;
  return s;
}

// The short type label; string[30] means 30 characters without the length byte.
std::string TypeName(const Field& f) {
  switch (f.type) {
    case T::kText: return "string[" + std::to_string(f.max) + "]";
    case T::kChar: return "char";
    case T::kByte: return "byte";
    case T::kFlag: return "flag";
    case T::kInt16: return "int16";
    case T::kInt32: return "int32";
    case T::kDouble: return "double";
  }
  return "";
}

// `record` must hold at least kind.size bytes. Names are added to `inexact` without clearing it,
// so one list can gather them over several records.
Json RecordToJson(const RecordKind& kind, const uint8_t* record, std::vector<std::string>* inexact) {
  Json out = Json::object();
  std::vector<uint8_t> covered(kind.size, 0);
  for (const Field& f : kind.fields) {
    if (f.count == 1) {
      Json v = ExactValue(f, record, kind.size, f.offset, &covered);
      if (v.is_null()) {
        inexact->push_back(f.name);
      } else {
        out[f.name] = std::move(v);
      }
      continue;
    }
    // An element that cannot be given exactly is null: writing leaves it alone.
    Json list = Json::array();
    // Elements that fail still take their place in the list, so an index in the JSON is always the
    // index in the record.
    for (int i = 0; i < f.count; ++i) {
      Json v = ExactValue(f, record, kind.size, f.offset + f.stride * static_cast<size_t>(i), &covered);
      if (v.is_null()) inexact->push_back(f.name + "[" + std::to_string(i) + "]");
      list.push_back(std::move(v));
    }
    out[f.name] = std::move(list);
  }
  // This has to come after the loop, once `covered` carries the marks of all the fields. Bytes
  // after the end of a short text are unmarked too, so an old tail behind a shorter handle is not
  // treated as part of it.
  Json unknown = UnknownRuns(record, covered.data(), kind.size);
  if (!unknown.empty()) out[kUnknownBytes] = std::move(unknown);
  return out;
}

// `base` is where this record starts within `out`: with 1000-byte records the third one has base
// 2000. Fields that the JSON leaves out put nothing in the overlay. On false `out` may already
// hold the runs and fields handled before the bad one, so it should not be used then.
bool JsonToRecord(const RecordKind& kind, const Json& in, const std::string& where, size_t base, ByteOverlay* out,
                  std::string* error) {
  if (!in.is_object()) {
    *error = where + ": expected a JSON object with the fields of a " + kind.name + " record";
    return false;
  }
  out->Reserve(base + kind.size);
  // The unknown bytes first: a named field laid over them wins.
  if (in.contains(kUnknownBytes) && !PutUnknownRuns(in[kUnknownBytes], where, base, kind.size, out, error))
    return false;
  for (auto it = in.begin(); it != in.end(); ++it) {
    if (it.key() == kUnknownBytes) continue;
    const Field* field = nullptr;
    for (const Field& f : kind.fields)
      if (f.name == it.key()) field = &f;
    // An unknown name is an error rather than skipped, so a misspelt field cannot pass for a
    // change that was made.
    if (field == nullptr) {
      *error = where + ": unknown field \"" + it.key() + "\" in a " + kind.name + " record (`bbsfile fields " +
               kind.name + "` lists them)";
      return false;
    }
    const Field& f = *field;
    const Json& v = it.value();
    if (f.count == 1) {
      if (v.is_null()) continue;  // as read for a value JSON cannot hold: the bytes stay
      if (!ValueFromJson(f, v, out, base + f.offset)) {
        *error = where + ": field \"" + f.name + "\" " + Problem(f, v);
        return false;
      }
      continue;
    }
    // A shorter array is fine and sets only the elements it has: one entry in LanguageDirs changes
    // language 1 and leaves 2 to 5 alone. Null in place of the whole array is refused, unlike null
    // for a single field.
    if (!v.is_array() || v.size() > static_cast<size_t>(f.count)) {
      *error = where + ": field \"" + f.name + "\" must be an array of at most " + std::to_string(f.count) +
               " values, each " + TypeText(f) + " or null";
      return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i].is_null()) continue;
      // With base 0, SysopMacros[2] goes to 2313 + 66 * 2 = 2445. The size check above keeps i
      // below f.count, so an element cannot land past the end of its array.
      if (!ValueFromJson(f, v[i], out, base + f.offset + f.stride * i)) {
        *error = where + ": field \"" + f.name + "\"[" + std::to_string(i) + "] " + Problem(f, v[i]);
        return false;
      }
    }
  }
  return true;
}

}  // namespace bbsfile

}  // namespace vellomar
