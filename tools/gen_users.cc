/*
 * Fills a file with made-up user records. GenerateUsers seeds one Random, has FillUser build each
 * record in a single reused UserRecord, gathers the records in a block and writes the block out
 * when it is full or holds the last record. The generator's state runs on from one record to the
 * next, so adding a draw to FillUser changes the values that follow it through the rest of the
 * file.
 */
#include "tools/gen_users.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "door/record_bytes.h"
#include "door/user_record.h"

namespace vellomar {

namespace bbsfile {
namespace {

// xorshift64*: fast, and the same sequence on every machine.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    // Zero is the one state the shifts cannot leave: Next would return 0 for ever.
    if (state == 0) state = 1;
  }
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

const char* const kNames[] = {"Zap",   "Nova",  "Rift",   "Blade", "Echo",  "Pixel", "Viper", "Cobra",
                              "Ghost", "Storm", "Cipher", "Flux",  "Razor", "Orbit", "Spark", "Drift"};
const char* const kPlaces[] = {"Amsterdam", "Berlin", "Chicago", "Dublin", "Espoo",  "Florence",
                               "Glasgow",   "Hamburg", "Izmir",  "Jena",   "Krakow", "Lisbon"};

void FillUser(uint64_t i, Random* rng, UserRecord* rec) {
  // The caller reuses rec, so this drops the previous user's bytes.
  rec->bytes.fill(0);
  uint8_t* b = rec->b();
  // The index keeps handles distinct, though there are only 16 names.
  std::string handle = std::string(kNames[rng->Below(16)]) + std::to_string(i);
  PutText(b, 0, 30, handle);
  PutText(b, 31, 30, std::string(kPlaces[rng->Below(12)]) + " " + std::to_string(rng->Below(100)));
  PutText(b, 62, 30, "User " + std::to_string(i));
  // 10 to 254, which fits the byte.
  b[214] = static_cast<uint8_t>(10 + rng->Below(245));  // Security
  PutInt32(b, 215, static_cast<int32_t>(rng->Below(5000)));          // Calls
  PutInt32(b, 291, static_cast<int32_t>(rng->Below(2000000000)));    // MonthUpBytes
  PutInt32(b, 295, static_cast<int32_t>(rng->Below(500)));           // MonthUpFiles
  PutInt32(b, 299, static_cast<int32_t>(rng->Below(2000000000)));    // MonthDownBytes
  PutInt32(b, 303, static_cast<int32_t>(rng->Below(500)));           // MonthDownFiles
  b[400] = 1;                                                        // Language
  b[403] = rng->Below(50) == 0 ? 1 : 0;                              // Hidden
}

}  // namespace

bool GenerateUsers(uint64_t count, uint64_t seed, const std::string& path, std::string* error) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  constexpr size_t kBlockRecords = 1024;
  std::vector<uint8_t> block;
  block.reserve(kBlockRecords * UserRecord::kSize);
  Random rng(seed);
  UserRecord rec;
  bool ok = true;
  for (uint64_t i = 0; i < count && ok; ++i) {
    FillUser(i, &rng, &rec);
    block.insert(block.end(), rec.bytes.begin(), rec.bytes.end());
    // 2500 records go out as 1024, 1024 and 452; a count of 0 leaves an empty file.
    if (block.size() == kBlockRecords * UserRecord::kSize || i + 1 == count) {
      ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
      block.clear();
    }
  }
  if (!ok) *error = path + ": write failed: " + std::strerror(errno);
  // Closing flushes what stdio still holds, so a full disk may show only here. After a failed
  // write the file is still closed, but the first message stays.
  if (std::fclose(out) != 0 && ok) {
    *error = path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace bbsfile

}  // namespace vellomar
