#include "tools/string_table_json.h"

#include "platform/terminal/cp437.h"

namespace bbsfile {
namespace {

constexpr size_t kRecord = 256;
constexpr int kEntries = 200;

// The entry number a member names, or 0 when it names none.
int EntryNumber(const std::string& key) {
  if (key.empty() || key.size() > 3) return 0;
  int n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kEntries ? n : 0;
}

}  // namespace

Json StringTableToJson(const std::string& file_bytes) {
  Json out = Json::object();
  for (size_t k = 0; (k + 1) * kRecord <= file_bytes.size(); ++k) {
    const size_t at = k * kRecord;
    const size_t length = static_cast<uint8_t>(file_bytes[at]);
    if (length == 0) continue;
    out[std::to_string(k + 1)] = pc::Cp437ToUtf8(file_bytes.substr(at + 1, length));
  }
  return out;
}

bool JsonToStringTable(const Json& in, const std::string& where, std::string* file_bytes, std::string* error) {
  if (!in.is_object()) {
    *error = where + ": expected an object of entry numbers and texts";
    return false;
  }
  std::string bytes(kEntries * kRecord, '\0');
  for (auto it = in.begin(); it != in.end(); ++it) {
    const int n = EntryNumber(it.key());
    if (n == 0) {
      *error = where + ": \"" + it.key() + "\" is not an entry number from 1 to 200";
      return false;
    }
    std::string text;
    if (!it.value().is_string() || !pc::Utf8ToCp437(it.value().get<std::string>(), &text) || text.size() > 255) {
      *error = where + ": entry " + it.key() + " must be a text of at most 255 code page 437 characters";
      return false;
    }
    const size_t at = static_cast<size_t>(n - 1) * kRecord;
    bytes[at] = static_cast<char>(text.size());
    bytes.replace(at + 1, text.size(), text);
  }
  *file_bytes = std::move(bytes);
  return true;
}

}  // namespace bbsfile
