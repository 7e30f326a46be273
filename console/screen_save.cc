// The saved screen: a copy of text video memory (character and attribute of every
// cell, 160 bytes a row) and the cursor, so that a sysop function can put
// something on the local screen for a moment and give the screen back as it was.
// A copy covers the rows the screen shows, which never lie past the 80x50 video
// memory, whatever screen-line choice the configuration holds.
#include "console/screen_save.h"

#include <algorithm>
#include <memory>

#include "door/door_session.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr int kRowBytes = 2 * pc::kScreenColumns;
// Bytes of the screen-line choices 25, 30, 34, 43, 50 and 60, in that order.
constexpr int kChoiceBytes[] = {4000, 4800, 5440, 6880, 8000, 9600};

// The bytes of the rows the screen shows now.
int ShownBytes() { return std::min(pc::ScreenRows(), pc::kMaxScreenRows) * kRowBytes; }

}  // namespace

int SavedScreenBytes() {
  for (int i = 0; i < 6; ++i) {
    if (Config().ScreenLines(i)) return kChoiceBytes[i];
  }
  return 0;
}

void SaveScreen() {
  auto saved = std::make_unique<SavedScreenRecord>();
  const pc::VideoState& v = pc::Video();
  const int bytes = ShownBytes();
  for (int at = 0; at < bytes; at += 2) {
    const pc::Cell& cell = v.cells[static_cast<size_t>(at / 2)];
    saved->screen[static_cast<size_t>(at)] = cell.ch;
    saved->screen[static_cast<size_t>(at) + 1] = cell.attr;
  }
  saved->bytes = static_cast<uint16_t>(bytes);
  saved->cursor_x = static_cast<uint8_t>(pc::WhereX());
  saved->cursor_y = static_cast<uint8_t>(pc::WhereY());
  Door().SavedScreen = std::move(saved);
}

// The rest of a taller screen than the save took stays as it is.
void RestoreScreen() {
  std::unique_ptr<SavedScreenRecord>& saved = Door().SavedScreen;
  if (!saved) return;
  pc::VideoState& v = pc::Video();
  const int bytes = std::min<int>(saved->bytes, ShownBytes());
  for (int at = 0; at + 1 < bytes; at += 2) {
    pc::Cell& cell = v.cells[static_cast<size_t>(at / 2)];
    cell.ch = saved->screen[static_cast<size_t>(at)];
    cell.attr = saved->screen[static_cast<size_t>(at) + 1];
  }
  ++v.version;
  pc::GotoXY(saved->cursor_x, saved->cursor_y);
  saved.reset();
}

}  // namespace vellomar
