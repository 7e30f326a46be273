// A door's local screen drawn by hand for the web seat's tests and benchmarks: text
// put at a place in the video state, and the status line's first row as the door
// draws it (the seat's listing reads the caller and the time left from it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cpu/video_state.h"

namespace vellomar {

namespace testing_support {

inline void Put(pc::VideoState* s, int x, int y, const std::string& text, uint8_t attr = 0x07) {
  for (size_t i = 0; i < text.size() && x + static_cast<int>(i) < 80; ++i)
    s->at(x + static_cast<int>(i), y) = pc::Cell{static_cast<uint8_t>(text[i]), attr};
}

inline void StatusRow(pc::VideoState* s, const std::string& handle, int minutes) {
  for (int x = 0; x < 80; ++x) s->at(x, 0) = pc::Cell{' ', 0x1F};
  std::string row = " User:" + handle;
  row.resize(36, ' ');
  char left[16];
  std::snprintf(left, sizeof left, "%10d", minutes);
  Put(s, 0, 0, row + "     Time:" + left, 0x1F);
}

}  // namespace testing_support

}  // namespace vellomar
