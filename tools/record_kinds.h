// The BBS's binary records as bbsfile sees them: for each kind of file the record
// size and the named fields the door uses, each at its fixed offset, with its
// meaning for `bbsfile fields`. A record becomes a JSON object with one member per
// field (texts as UTF-8) plus "UnknownBytes" for every byte no field gives back
// exactly (tools/byte_overlay.h), so reading and writing a record loses nothing.
// A JSON object becomes the bytes it names: a field sets only its own bytes (a
// text its length byte and its characters), unknown members and out-of-range
// values are refused with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellomar {

namespace bbsfile {

using Json = nlohmann::ordered_json;
struct ByteOverlay;

enum class FieldType {
  kText,    // length byte + CP437 characters, at most `max`
  kChar,    // one CP437 character (a one-character text in JSON, "" for 0)
  kByte,    // unsigned 8 bits
  kFlag,    // a byte; true/false in JSON for 1/0, other values as the number
  kInt16,   // signed 16 bits, little-endian
  kInt32,   // signed 32 bits, little-endian
  kDouble,  // IEEE 754 double, little-endian
};

struct Field {
  std::string name;
  size_t offset = 0;
  FieldType type = FieldType::kByte;
  size_t max = 0;     // texts: the most characters
  int count = 1;      // more than 1: a JSON array of `count` values
  size_t stride = 0;  // distance between the array's values
  std::string meaning;
};

struct RecordKind {
  std::string name;  // config, drop, users, stats, node, strings
  size_t size = 0;   // bytes in one record
  std::vector<Field> fields;
  std::string file;  // which file of the BBS it is, for the help
};

// The member of every record's JSON that carries the bytes no field names.
extern const char kUnknownBytes[];
// The member (users: the last array element's only member; other kinds: a member
// of the object) that carries the bytes after the last whole record.
extern const char kTrailingBytes[];

// The kind called `name`, or null.
const RecordKind* FindKind(const std::string& name);
// All kinds, in the order the help lists them.
const std::vector<RecordKind>& Kinds();
// The names of all kinds, for the usage text.
std::string KindNames();
// The field's type as the BBS's record layout writes it ("string[30]", "int32").
std::string TypeName(const Field& f);

// One record (kind.size bytes) as a JSON object. A field whose bytes no JSON
// value gives back exactly (a text whose length byte reaches past its field, a
// double that is not a number) is left out, its bytes kept in "UnknownBytes",
// and its name added to *inexact.
Json RecordToJson(const RecordKind& kind, const uint8_t* record, std::vector<std::string>* inexact);
// Lays the record a JSON object names over `out` at `base` (out grows to hold
// the whole record). On an unknown member or a bad value returns false with a
// message naming the member in *error (prefixed by `where`).
bool JsonToRecord(const RecordKind& kind, const Json& in, const std::string& where, size_t base, ByteOverlay* out,
                  std::string* error);

}  // namespace bbsfile

}  // namespace vellomar
