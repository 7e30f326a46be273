// The BBS's binary records as bbsfile sees them: for each kind of file the record
// size and the named fields the door uses, each at its fixed offset. A record is
// turned into a JSON object with one member per field (texts as UTF-8), and a
// JSON object back into a record: absent members take their zero value, unknown
// members and out-of-range values are refused with a message. Bytes that no field
// names are written as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bbsfile {

using Json = nlohmann::ordered_json;

enum class FieldType {
  kText,    // length byte + CP437 characters, at most `max`
  kChar,    // one CP437 character (a one-character text in JSON, "" for 0)
  kByte,    // unsigned 8 bits
  kFlag,    // a byte; true/false in JSON (a number 0 to 255 is accepted too)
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
};

struct RecordKind {
  std::string name;  // config, drop, users, stats, node
  size_t size = 0;   // bytes in one record
  std::vector<Field> fields;
};

// The kind called `name`, or null.
const RecordKind* FindKind(const std::string& name);
// The names of all kinds, for the usage text.
std::string KindNames();

// One record (kind.size bytes) as a JSON object.
Json RecordToJson(const RecordKind& kind, const uint8_t* record);
// Fills `record` (kind.size bytes, zeroed first) from a JSON object. On a bad
// value returns false with a message naming the member in *error (prefixed by
// `where`).
bool JsonToRecord(const RecordKind& kind, const Json& in, const std::string& where, uint8_t* record,
                  std::string* error);

}  // namespace bbsfile
