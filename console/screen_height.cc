// Alt-M: the sysop's local screen between 25 and 50 lines. The screen is saved
// before the mode switch (which clears it) and written back after, so going to 50
// lines shows the old rows at the top and going to 25 keeps the top 25 rows. The
// choice changes in the configuration held in memory only.
#include "console/screen_height.h"

#include "console/local_console.h"
#include "console/screen_save.h"
#include "console/status_line.h"
#include "door/door_session.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr int kTwentyFiveLineChoice = 0;
constexpr int kFiftyLineChoice = 4;

}  // namespace

void SwitchScreenHeight() {
  DrawStatusLine();
  const int x = pc::WhereX();
  const int y = pc::WhereY();
  SaveScreen();

  BbsConfig& config = Config();
  const bool to_fifty = config.ScreenLines(kTwentyFiveLineChoice);
  config.SetScreenLines(kTwentyFiveLineChoice, !to_fifty);
  config.SetScreenLines(kFiftyLineChoice, to_fifty);
  ResetTextMode();
  // The local lines are the rows the new mode shows: another choice still set (the
  // 60-line one) can leave the screen at 25 rows after all.
  DoorSession& d = Door();
  d.LocalLines = static_cast<uint8_t>(pc::ScreenRows());

  const int top = Drop().StatusLineOn() ? 3 : 1;
  pc::SetWindow(1, top, pc::kScreenColumns, d.LocalLines);
  DrawStatusLine();
  RestoreScreen();

  // The cursor goes back where it was; a row below the shorter window moves up by
  // 25, and a row that would then lie above it leaves the cursor at the top left.
  const int height = d.LocalLines - top + 1;
  if (y <= height) {
    pc::GotoXY(x, y);
  } else if (y - 25 >= 1) {
    pc::GotoXY(x, y - 25);
  } else {
    pc::GotoXY(1, 1);
  }
  ShowCursor();
}

}  // namespace vellomar
