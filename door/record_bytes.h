// Fields of the BBS's binary records: little-endian integers, IEEE doubles,
// length-prefixed texts and flag bytes at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vellomar {

inline uint16_t GetUint16(const uint8_t* rec, size_t at) {
  return static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8));
}
inline int32_t GetInt32(const uint8_t* rec, size_t at) {
  uint32_t v = static_cast<uint32_t>(rec[at]) | (static_cast<uint32_t>(rec[at + 1]) << 8) |
               (static_cast<uint32_t>(rec[at + 2]) << 16) | (static_cast<uint32_t>(rec[at + 3]) << 24);
  return static_cast<int32_t>(v);
}
inline double GetDouble(const uint8_t* rec, size_t at) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | rec[at + static_cast<size_t>(i)];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline bool GetFlag(const uint8_t* rec, size_t at) { return rec[at] != 0; }

// A length byte at `at` followed by the characters; at most `max` characters count
// (a length byte reaching past the field is taken as cut at its end).
inline std::string GetText(const uint8_t* rec, size_t at, size_t max) {
  size_t len = rec[at];
  if (len > max) len = max;
  return std::string(reinterpret_cast<const char*>(rec + at + 1), len);
}

inline void PutUint16(uint8_t* rec, size_t at, uint16_t v) {
  rec[at] = static_cast<uint8_t>(v);
  rec[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutInt32(uint8_t* rec, size_t at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) rec[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutDouble(uint8_t* rec, size_t at, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) rec[at + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
}
inline void PutFlag(uint8_t* rec, size_t at, bool on) { rec[at] = on ? 1 : 0; }
// Stores a text cut to `max` characters; the rest of the field is left as it was.
inline void PutText(uint8_t* rec, size_t at, size_t max, const std::string& text) {
  size_t len = text.size() < max ? text.size() : max;
  rec[at] = static_cast<uint8_t>(len);
  std::memcpy(rec + at + 1, text.data(), len);
}

}  // namespace vellomar
