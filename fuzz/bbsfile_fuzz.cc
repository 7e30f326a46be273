// The bbsfile tool's converters: the fuzzer's bytes as a record of every kind and
// as a string table turned into JSON, and as JSON turned back into records and a
// string table. A record read and written again must come back the same in the
// values its fields name.
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/record_kinds.h"
#include "tools/string_table_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bbsfile::Json;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"config", "drop", "users", "stats", "node"}) {
    const bbsfile::RecordKind* kind = bbsfile::FindKind(name);
    if (!kind) std::abort();
    std::vector<uint8_t> record(kind->size, 0);
    std::copy_n(data, std::min(size, record.size()), record.begin());
    const Json json = bbsfile::RecordToJson(*kind, record.data());
    std::vector<uint8_t> back(kind->size, 0);
    std::string error;
    if (!bbsfile::JsonToRecord(*kind, json, name, back.data(), &error)) std::abort();  // its own output
    // A byte count that is no number (NaN) has no JSON form: it is written as
    // null and read back as 0, so only records without one come back the same.
    bool has_null = false;
    for (const auto& member : json.items())
      for (const Json& v : member.value().is_array() ? member.value() : Json::array({member.value()}))
        has_null = has_null || v.is_null();
    if (!has_null && bbsfile::RecordToJson(*kind, back.data()) != json) std::abort();
  }
  (void)bbsfile::StringTableToJson(bytes);

  const Json in = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (in.is_discarded()) return 0;
  for (const char* name : {"config", "drop", "users", "stats", "node"}) {
    const bbsfile::RecordKind* kind = bbsfile::FindKind(name);
    std::vector<uint8_t> record(kind->size, 0);
    std::string error;
    (void)bbsfile::JsonToRecord(*kind, in, name, record.data(), &error);
  }
  std::string file, error;
  if (bbsfile::JsonToStringTable(in, "strings", &file, &error) && file.size() % 256 != 0) std::abort();
  return 0;
}
