// A synthetic BBS user file for benchmarks and trials: `count` user records with
// varied handles, locations and month counters, a few of them hidden. The same
// count and seed always give the same file. Written in blocks as it is made, so
// the memory used does not grow with the count.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

namespace bbsfile {

// Writes the file at host path `path`. Returns false with a message in *error
// when the file cannot be written.
bool GenerateUsers(uint64_t count, uint64_t seed, const std::string& path, std::string* error);

}  // namespace bbsfile

}  // namespace vellomar
