/*
 * Keeps a file image as two parallel vectors, the bytes and a mark for each byte that was really
 * given, and turns bytes into hexadecimal text and back. Callers fill the image through Reserve,
 * Put and PutUnknownRuns; Apply then makes the file's contents from it, where the marks decide
 * between new and old bytes. UnknownRuns works the other way, from a file's data to JSON, and
 * lists the nonzero bytes that are not covered.
 */
#include "tools/byte_overlay.h"

#include <algorithm>

namespace vellomar {

namespace bbsfile {
namespace {

// Zeros between two runs that are shorter than this join the runs.
constexpr size_t kJoinGap = 8;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal offset without sign or leading zeros; false when it is not one.
bool ParseOffset(const std::string& text, size_t* out) {
  // Nine digits stay below 2^32 and cannot overflow. Without leading zeros each offset has one
  // spelling, so "7" and "07" cannot both name a byte.
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
  size_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

void ByteOverlay::Reserve(size_t n) {
  if (n <= bytes.size()) return;
  bytes.resize(n, 0);
  given.resize(n, 0);
}

void ByteOverlay::Put(size_t at, const uint8_t* data, size_t n) {
  Reserve(at + n);
  std::copy(data, data + n, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  std::fill(given.begin() + static_cast<std::ptrdiff_t>(at), given.begin() + static_cast<std::ptrdiff_t>(at + n), 1);
}

std::string ByteOverlay::Apply(const std::string& existing, bool replace) const {
  if (replace) return std::string(bytes.begin(), bytes.end());
  std::string out = existing;
  if (out.size() < bytes.size()) out.resize(bytes.size(), '\0');
  // With "ABCDE" as the old file and an overlay of 3 bytes that gives only byte 1, as x, the
  // result is "AxCDE": bytes not given and bytes past the overlay stay.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (given[i]) out[i] = static_cast<char>(bytes[i]);
  return out;
}

std::string ToHex(const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  out->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

Json UnknownRuns(const uint8_t* data, const uint8_t* covered, size_t n) {
  Json runs = Json::object();
  auto wanted = [&](size_t i) { return data[i] != 0 && !covered[i]; };
  size_t i = 0;
  while (i < n) {
    if (!wanted(i)) {
      ++i;
      continue;
    }
    // [start, end) is the run so far; it grows while the next wanted byte lies
    // within the join gap and nothing covered comes between.
    size_t start = i, end = i + 1;
    // The limit moves with `end`: up to seven zeros are bridged, eight split the run. Nonzero
    // bytes at 0 and 8 make one run, at 0 and 9 two. As `end` moves only to a wanted byte, no run
    // ends in zeros.
    for (size_t j = end; j < n && j < end + kJoinGap && !covered[j]; ++j)
      if (wanted(j)) end = j + 1;
    runs[std::to_string(start)] = ToHex(data + start, end - start);
    i = end;
  }
  return runs;
}

bool PutUnknownRuns(const Json& runs, const std::string& where, size_t base, size_t limit, ByteOverlay* out,
                    std::string* error) {
  if (!runs.is_object()) {
    *error = where + ": \"UnknownBytes\" must be an object of offsets and hexadecimal bytes";
    return false;
  }
  for (auto it = runs.begin(); it != runs.end(); ++it) {
    size_t at = 0;
    std::vector<uint8_t> bytes;
    if (!ParseOffset(it.key(), &at)) {
      *error = where + ": \"UnknownBytes\" member \"" + it.key() + "\" is not a decimal offset";
      return false;
    }
    if (!it.value().is_string() || !FromHex(it.value().get<std::string>(), &bytes)) {
      *error = where + ": \"UnknownBytes\" at " + it.key() + " must be a text of hexadecimal byte pairs";
      return false;
    }
    // A run may end exactly at the limit: with 256, one byte at 255 passes and two are refused.
    if (at + bytes.size() > limit) {
      *error = where + ": \"UnknownBytes\" at " + it.key() + " runs past the end of the record (" +
               std::to_string(limit) + " bytes)";
      return false;
    }
    out->Put(base + at, bytes.data(), bytes.size());
  }
  return true;
}

}  // namespace bbsfile

}  // namespace vellomar
