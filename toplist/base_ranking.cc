/*
 * Keeps a ranking ordered by 64-bit byte counts by shifting lower ranks down to make room, and
 * clamps figures to 32 bits only for what is shown. keys[i] and table[i] describe the same rank,
 * so they must move together.
 */
#include "toplist/base_ranking.h"

#include <climits>
#include <utility>

namespace vellomar {

int32_t ShownFigure(int64_t value) {
  if (value < 0) return 0;
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

void OfferBaseUser(BaseRanking* r, const BaseUser& user, bool download) {
  const int64_t key = download ? user.down_bytes : user.up_bytes;
  // The last key is the lowest and the keys start at 0, so even an empty rank turns away 0 or
  // less.
  if (key <= r->keys[kTopRanks - 1]) return;  // most users of a big BBS stop here
  for (size_t i = 0; i < kTopRanks; ++i) {
    if (r->keys[i] < key) {
      // Runs from the bottom up so that no entry is overwritten before it has moved; the last
      // rank's entry drops out.
      for (size_t j = kTopRanks - 1; j > i; --j) {
        r->keys[j] = r->keys[j - 1];
        r->table[j] = std::move(r->table[j - 1]);
      }
      TopEntry e;
      e.handle = user.name;
      e.location = user.location;
      e.bytes = ShownFigure(key);
      e.files = ShownFigure(download ? user.down_files : user.up_files);
      e.calls = ShownFigure(user.calls);
      // The key stays unclamped: 3,000,000,000 and 4,000,000,000 bytes both show as 2147483647 but
      // still rank apart.
      r->keys[i] = key;
      r->table[i] = std::move(e);
      return;
    }
  }
}

BbsTotals ShownTotals(const BaseTotals& t) {
  BbsTotals s;
  s.calls = ShownFigure(t.calls);
  s.up_files = ShownFigure(t.up_files);
  s.down_files = ShownFigure(t.down_files);
  s.up_bytes = ShownFigure(t.up_bytes);
  s.down_bytes = ShownFigure(t.down_bytes);
  return s;
}

}  // namespace vellomar
