// The ranking: the fifteen users with the largest month byte count, best first,
// and the rule by which a user enters it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/user_record.h"

namespace vellomar {

// One rank of the table; an empty rank holds empty texts and zeros.
struct TopEntry {
  std::string handle;    // at most 30 characters, as stored
  std::string location;  // at most 30 characters, as stored
  int32_t bytes = 0;     // the ranking key
  int32_t files = 0;
  int32_t calls = 0;
};

constexpr int kTopRanks = 15;
using TopTable = std::array<TopEntry, kTopRanks>;  // rank p is element p - 1

// True when the mode argument (argument 2) asks for the download ranking: read
// as a whole number it equals 1 ("1", "01"). Anything else, "QUICK" and the
// empty text included, means the upload ranking.
bool DownloadRanking(const std::string& argument);

// The user as a candidate for the table: month upload bytes and files, or month
// download bytes and files in the download ranking; calls in both.
TopEntry CandidateFrom(const UserRecord& user, bool download);

// Offers a candidate to the table. It takes the first rank, from rank 1 down, that
// holds fewer bytes than it (signed comparison); the entries from there on move
// down one rank and the one pushed past rank 15 is dropped. So the table stays in
// descending order, a count of 0 or less never enters, and of equal counts the
// user read first keeps the better rank, also when a larger count arrives later
// and pushes them down together.
void InsertCandidate(TopTable* table, TopEntry candidate);

// True when a candidate with this byte count would enter the table; lets the
// user scan skip the rest of a record that cannot rank.
inline bool WouldEnter(const TopTable& table, int32_t bytes) { return bytes > table[kTopRanks - 1].bytes; }

}  // namespace vellomar
