// The terminal's bell for the PC speaker: a tone or a BEL rings it, at most twice
// a second; what comes too soon is dropped, not saved up.
#include "platform/terminal/tty_bell.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellomar {

namespace {

struct Look {
  uint64_t at_ms;
  uint32_t tones, bells;
  bool rings;
};

TEST(BellLimiterTest, RingsForTonesAndBelsAtMostTwiceASecond) {
  const std::vector<Look> looks = {
      {0, 0, 0, false},     // nothing asked
      {10, 1, 0, true},     // a tone
      {20, 2, 0, false},    // another, too soon
      {300, 10, 0, false},  // a ring alert's ten tones, too soon
      {510, 10, 0, false},  // nothing new: no ring although the gap has passed
      {600, 10, 1, true},   // a BEL
      {1099, 11, 1, false},
      {1100, 12, 1, true},  // half a second after the last ring
      {5000, 12, 1, false},
      {5000, 13, 2, true},  // after a long quiet at once
  };
  pc::BellLimiter bell;
  for (const Look& l : looks) EXPECT_EQ(bell.Ring(l.tones, l.bells, l.at_ms), l.rings) << "at " << l.at_ms;
}

}  // namespace

}  // namespace vellomar
