// The fifteen of another BBS's users: the top table's rule (a user enters at the
// first rank that holds fewer bytes; of equal counts the one read first keeps the
// better rank; 0 or less never enters), decided on the BBS's 64-bit figures, and
// the figures then put into the report's 32-bit columns. A figure past the
// largest 32-bit value shows as that value (2.147.483.647), never wrapped to a
// negative one.
#pragma once

#include <array>
#include <cstdint>

#include "toplist/base_user.h"
#include "toplist/node_totals.h"
#include "toplist/top_table.h"

namespace vellomar {

struct BaseRanking {
  std::array<int64_t, kTopRanks> keys{};  // the ranking figure of each rank
  TopTable table;
};

// Offers the user with their upload (or download) bytes and files.
void OfferBaseUser(BaseRanking* ranking, const BaseUser& user, bool download);

// The value in 32 bits: below 0 is 0, above the largest is the largest.
int32_t ShownFigure(int64_t value);

// The BBS's totals for the report's footer, each as ShownFigure.
BbsTotals ShownTotals(const BaseTotals& totals);

}  // namespace vellomar
