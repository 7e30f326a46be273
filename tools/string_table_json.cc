/*
 * Turns a string table file into a JSON object and back, one 256-byte record to an entry. On the
 * way out, the bytes each entry gives back are marked in a coverage map, and the map then tells
 * UnknownRuns which bytes are still unaccounted for. On the way in, the record count is settled
 * first, since the size of the output, the limit for entry numbers and the place of the trailing
 * bytes all depend on it.
 */
#include "tools/string_table_json.h"

#include "platform/host/cp437.h"

namespace vellomar {

namespace bbsfile {
namespace {

constexpr size_t kRecord = 256;
constexpr size_t kEntries = 200;
constexpr char kRecords[] = "Records";

// The entry number a member names, or 0 when it names none.
size_t EntryNumber(const std::string& key) {
  // Refusing a leading 0 gives each entry one spelling, so "7" and "07" cannot both name record 6.
  // At most six digits keep n far from overflow.
  if (key.empty() || key.size() > 6 || key[0] == '0') return 0;
  size_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

}  // namespace

Json StringTableToJson(const std::string& file_bytes) {
  Json out = Json::object();
  const size_t records = file_bytes.size() / kRecord;
  const size_t whole = records * kRecord;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(file_bytes.data());
  std::vector<uint8_t> covered(whole, 0);
  for (size_t k = 0; k < records && k < kEntries; ++k) {
    const size_t at = k * kRecord;
    const size_t length = data[at];
    if (length == 0) continue;
    const std::string text = file_bytes.substr(at + 1, length);
    // A text that does not come back as the same bytes stays in UnknownBytes.
    std::string back;
    const std::string utf8 = pc::Cp437ToUtf8(text);
    if (!pc::Utf8ToCp437(utf8, &back) || back != text) continue;
    out[std::to_string(k + 1)] = utf8;
    // Marks the length byte and the text only: "Hi" as entry 3 covers bytes 512 to 514, and 515 to
    // 767 are left for UnknownRuns.
    for (size_t i = at; i <= at + length; ++i) covered[i] = 1;
  }
  if (records != kEntries) out[kRecords] = records;
  Json unknown = UnknownRuns(data, covered.data(), whole);
  if (!unknown.empty()) out[kUnknownBytes] = std::move(unknown);
  if (whole < file_bytes.size()) out[kTrailingBytes] = ToHex(data + whole, file_bytes.size() - whole);
  return out;
}

bool JsonToStringTable(const Json& in, const std::string& where, ByteOverlay* out, std::string* error) {
  if (!in.is_object()) {
    *error = where + ": expected an object of entry numbers and texts";
    return false;
  }
  size_t records = kEntries;
  if (in.contains(kRecords)) {
    const Json& r = in[kRecords];
    if (!r.is_number_unsigned() || r.get<uint64_t>() > 1000000) {
      *error = where + ": \"Records\" must be the number of 256-byte records in the file";
      return false;
    }
    records = r.get<size_t>();
  }
  out->Reserve(records * kRecord);
  if (in.contains(kUnknownBytes) && !PutUnknownRuns(in[kUnknownBytes], where, 0, records * kRecord, out, error))
    return false;
  for (auto it = in.begin(); it != in.end(); ++it) {
    if (it.key() == kRecords || it.key() == kUnknownBytes) continue;
    if (it.key() == kTrailingBytes) {
      std::vector<uint8_t> bytes;
      // 256 bytes or more would hold a whole record, which "Records" has to count.
      if (!it.value().is_string() || !FromHex(it.value().get<std::string>(), &bytes) || bytes.size() >= kRecord) {
        *error = where + ": \"TrailingBytes\" must be fewer than 256 bytes in hexadecimal";
        return false;
      }
      out->Put(records * kRecord, bytes.data(), bytes.size());
      continue;
    }
    const size_t n = EntryNumber(it.key());
    // With "Records" at 3, entry 4 is refused; with 250 the limit stays 200, and records past the
    // 200th are reached only through "UnknownBytes".
    if (n == 0 || n > kEntries || n > records) {
      *error = where + ": unknown field \"" + it.key() + "\": not an entry number from 1 to " +
               std::to_string(records < kEntries ? records : kEntries);
      return false;
    }
    std::string text;
    // The size is tested after the conversion, because one length byte must hold it: 256
    // characters would wrap to a length of 0.
    if (!it.value().is_string() || !pc::Utf8ToCp437(it.value().get<std::string>(), &text) || text.size() > 255) {
      *error = where + ": entry " + it.key() + " must be a text of at most 255 code page 437 characters";
      return false;
    }
    const std::string field = std::string(1, static_cast<char>(text.size())) + text;
    out->Put((n - 1) * kRecord, reinterpret_cast<const uint8_t*>(field.data()), field.size());
  }
  return true;
}

}  // namespace bbsfile

}  // namespace vellomar
