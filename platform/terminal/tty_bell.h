// The PC speaker on a terminal: the terminal has no tones, only its bell. Every
// tone the door starts, and every BEL it writes, asks for the bell; the bell rings
// at most twice a second, so that a ring alert (ten short tones in a row) or a
// flood of BEL characters is one or two rings and not a noise that holds the
// terminal up.
#pragma once

#include <cstdint>

namespace pc {

class BellLimiter {
 public:
  static constexpr uint64_t kGapMs = 500;  // between two rings at least

  // Tones started and BELs written so far (VideoState::tones, ::bells), seen at
  // `now_ms`: true when the bell is to ring now. Requests that come too soon after
  // a ring are dropped, not saved up.
  bool Ring(uint32_t tones, uint32_t bells, uint64_t now_ms) {
    bool asked = tones != tones_ || bells != bells_;
    tones_ = tones;
    bells_ = bells;
    if (!asked) return false;
    if (rung_ && now_ms - last_ms_ < kGapMs) return false;
    rung_ = true;
    last_ms_ = now_ms;
    return true;
  }

 private:
  uint32_t tones_ = 0, bells_ = 0;
  bool rung_ = false;
  uint64_t last_ms_ = 0;
};

}  // namespace pc
