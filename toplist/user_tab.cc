/*
 * Checks and decodes one fixed-size record of tab-separated text. The record is first cut into
 * views that point into the caller's buffer, then texts are copied and numbers converted from a
 * small table. A framing fault leaves the caller's user untouched, while a bad number leaves it
 * partly filled.
 */
#include "toplist/user_tab.h"

#include <array>
#include <string_view>

namespace vellomar {

namespace {

constexpr size_t kAlias = 1, kLocation = 9, kMisc = 16, kLogons = 32;
constexpr size_t kUpBytes = 42, kUpFiles = 43, kDownBytes = 44, kDownFiles = 45;
constexpr size_t kFieldsRead = kDownFiles + 1;

bool Number(std::string_view f, int base, uint64_t* value) {
  *value = 0;
  if (base == 10 && f.size() > 2 && f[0] == '0' && (f[1] == 'x' || f[1] == 'X')) {
    f.remove_prefix(2);
    base = 16;
  }
  // The length limit rules out overflow: 19 nines stay below 2^64, and 16 hex digits fill it
  // exactly. Leading zeros count towards the limit; an empty field passes and yields 0.
  if (f.size() > (base == 16 ? 16u : 19u)) return false;  // would not fit in 64 bits
  for (char c : f) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    *value = *value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

bool ParseUserTabRecord(const uint8_t* record, TabUser* user, std::string* why) {
  const std::string_view rec(reinterpret_cast<const char*>(record), kUserTabRecord);
  if (rec.back() != '\n') {
    *why = "the record does not end in a line feed";
    return false;
  }
  std::array<std::string_view, kFieldsRead> field{};
  size_t n = 0, start = 0;
  for (size_t i = 0; i + 1 < rec.size(); ++i) {
    const char c = rec[i];
    if (c == '\n' || c == '\0') {
      *why = c == '\n' ? "a line feed inside the record" : "a NUL byte inside the record";
      return false;
    }
    if (c != '\t') continue;
    // A field counts once its closing tab is found. Later fields are not stored, but the loop runs
    // on so that their bytes are still checked.
    if (n < kFieldsRead) field[n++] = rec.substr(start, i - start);
    start = i + 1;
  }
  if (n < kFieldsRead) {
    *why = "only " + std::to_string(n) + " fields, " + std::to_string(kFieldsRead) + " at least expected";
    return false;
  }
  *user = TabUser{};
  user->alias.assign(field[kAlias]);
  user->location.assign(field[kLocation]);
  uint64_t misc = 0;
  const struct {
    size_t at;
    int base;
    uint64_t* to;
    const char* name;
  } numbers[] = {
      {kMisc, 16, &misc, "misc"},
      {kLogons, 10, &user->logons, "logons"},
      {kUpBytes, 10, &user->up_bytes, "bytes uploaded"},
      {kUpFiles, 10, &user->up_files, "files uploaded"},
      {kDownBytes, 10, &user->down_bytes, "bytes downloaded"},
      {kDownFiles, 10, &user->down_files, "files downloaded"},
  };
  for (const auto& f : numbers) {
    if (!Number(field[f.at], f.base, f.to)) {
      *why = std::string("the field ") + f.name + " (" + std::to_string(f.at) + ") is not a number: \"" +
             std::string(field[f.at].substr(0, 20)) + "\"";
      return false;
    }
  }
  // Converted in 64 bits so that an oversized value is refused: "100000000" (hex) would otherwise
  // be cut to 0 and lose its flags.
  if (misc > 0xFFFFFFFFu) {
    *why = "the field misc (16) is larger than 32 bits";
    return false;
  }
  user->misc = static_cast<uint32_t>(misc);
  return true;
}

}  // namespace vellomar
