// A user as another BBS's user base gives them to the top list, and that BBS's
// own totals: the figures already chosen for the ranking (this month's or all
// time), the texts already in code page 437. Counters of those BBSes are 64-bit.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

struct BaseUser {
  std::string name;      // the alias the BBS shows, code page 437
  std::string location;  // code page 437
  int64_t up_bytes = 0;
  int64_t up_files = 0;
  int64_t down_bytes = 0;
  int64_t down_files = 0;
  int64_t calls = 0;  // logons, all time
};

struct BaseTotals {
  int64_t calls = 0;
  int64_t up_files = 0;
  int64_t down_files = 0;
  int64_t up_bytes = 0;
  int64_t down_bytes = 0;
};

}  // namespace vellomar
