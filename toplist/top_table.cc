#include "toplist/top_table.h"

#include <utility>

namespace vellomar {

bool DownloadRanking(const std::string& argument) {
  // A whole number: optional blanks, an optional sign, decimal digits, nothing
  // after them. Digits past the tenth cannot give 1 and are only checked.
  size_t i = 0;
  while (i < argument.size() && argument[i] == ' ') ++i;
  bool negative = false;
  if (i < argument.size() && (argument[i] == '+' || argument[i] == '-')) negative = argument[i++] == '-';
  if (i == argument.size()) return false;
  int64_t value = 0;
  for (; i < argument.size(); ++i) {
    char c = argument[i];
    if (c < '0' || c > '9') return false;
    if (value <= 1000000000) value = value * 10 + (c - '0');
  }
  return !negative && value == 1;
}

TopEntry CandidateFrom(const UserRecord& user, bool download) {
  TopEntry e;
  e.handle = user.Handle();
  e.location = user.Location();
  e.bytes = download ? user.MonthDownBytes() : user.MonthUpBytes();
  e.files = download ? user.MonthDownFiles() : user.MonthUpFiles();
  e.calls = user.Calls();
  return e;
}

void InsertCandidate(TopTable* table, TopEntry candidate) {
  for (size_t i = 0; i < table->size(); ++i) {
    if ((*table)[i].bytes < candidate.bytes) {
      // Moving the lower ranks down as a block keeps equal counts in the order
      // they were read.
      for (size_t j = table->size() - 1; j > i; --j) (*table)[j] = std::move((*table)[j - 1]);
      (*table)[i] = std::move(candidate);
      return;
    }
  }
}

}  // namespace vellomar
