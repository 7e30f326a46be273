// The bbsfile tool's converters: the fuzzer's bytes as a record of every kind and
// as a string table turned into JSON, and as JSON turned back into records and a
// string table. A record or a string table read and written again must come back
// byte for byte, whatever it holds.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/byte_overlay.h"
#include "tools/json_depth.h"
#include "tools/record_kinds.h"
#include "tools/string_table_json.h"

using namespace vellomar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bbsfile::Json;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"config", "drop", "users", "stats", "node"}) {
    const bbsfile::RecordKind* kind = bbsfile::FindKind(name);
    if (!kind) std::abort();
    std::string record(kind->size, '\0');
    std::copy_n(bytes.begin(), std::min(size, record.size()), record.begin());
    std::vector<std::string> inexact;
    const Json json = bbsfile::RecordToJson(*kind, reinterpret_cast<const uint8_t*>(record.data()), &inexact);
    bbsfile::ByteOverlay back;
    std::string error;
    if (!bbsfile::JsonToRecord(*kind, json, name, 0, &back, &error)) std::abort();  // its own output
    if (back.Apply("", true) != record) std::abort();                              // nothing lost
  }
  {
    const Json json = bbsfile::StringTableToJson(bytes);
    bbsfile::ByteOverlay back;
    std::string error;
    if (!bbsfile::JsonToStringTable(json, "strings", &back, &error)) std::abort();
    if (back.Apply("", true) != bytes) std::abort();
  }

  // JSON nested deeper than the tool takes is refused before it is parsed.
  if (bbsfile::JsonDepth(bytes) > bbsfile::kMaxJsonDepth) return 0;
  const Json in = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (in.is_discarded()) return 0;
  for (const char* name : {"config", "drop", "users", "stats", "node"}) {
    const bbsfile::RecordKind* kind = bbsfile::FindKind(name);
    bbsfile::ByteOverlay out;
    std::string error;
    if (bbsfile::JsonToRecord(*kind, in, name, 0, &out, &error) && out.size() != kind->size) std::abort();
  }
  bbsfile::ByteOverlay table;
  std::string error;
  (void)bbsfile::JsonToStringTable(in, "strings", &table, &error);
  return 0;
}
