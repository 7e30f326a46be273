// What a JSON document says about a file's bytes: the bytes it gives and, for
// each, whether it gives it at all. Written onto an existing file only the given
// bytes change; written as a new file (or replacing one) the others are 0.
//
// Bytes that no named field gives back exactly travel in the JSON as
// "UnknownBytes", an object of runs: a decimal offset and the run's bytes in
// hexadecimal ({"211": "07", "507": "00ff10"}); bytes after the last whole
// record as "TrailingBytes" (hexadecimal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/record_kinds.h"

namespace vellomar {

namespace bbsfile {

struct ByteOverlay {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> given;  // 1 where the JSON gives the byte

  size_t size() const { return bytes.size(); }
  // Grows (never shrinks) to `n` bytes; the new ones are 0 and not given.
  void Reserve(size_t n);
  void Put(size_t at, const uint8_t* data, size_t n);

  // The file: `existing` with the given bytes laid over it (growing it when the
  // overlay is longer), or with `replace` the overlay alone.
  std::string Apply(const std::string& existing, bool replace) const;
};

std::string ToHex(const uint8_t* data, size_t n);
// False when `text` is not an even number of hexadecimal digits.
bool FromHex(const std::string& text, std::vector<uint8_t>* out);

// The runs of bytes in `data[0, n)` that are not 0 and not marked in `covered`,
// as an "UnknownBytes" object (offsets counted from `data`). Runs closer than a
// few bytes are joined, zeros between them included, so the JSON stays short.
Json UnknownRuns(const uint8_t* data, const uint8_t* covered, size_t n);
// Lays an "UnknownBytes" object over `out` at `base`, each run within
// [base, base + limit). False with a message (prefixed by `where`) otherwise.
bool PutUnknownRuns(const Json& runs, const std::string& where, size_t base, size_t limit, ByteOverlay* out,
                    std::string* error);

}  // namespace bbsfile

}  // namespace vellomar
