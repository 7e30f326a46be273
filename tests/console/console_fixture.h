// A machine with the local screen as the door has it at start-up: colour text mode
// of 25 rows, whole-screen window, the interpreter reset, 25 local lines, a caller
// with a 24-line screen and the 25-line screen choice set.
#pragma once

#include <string>

#include "console/local_console.h"
#include "door/door_session.h"
#include "platform/bios/video.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace console_testing {

class ConsoleTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    StartCase();
  }

  // Puts screen, interpreter and door values back as above (for table rows).
  static void StartCase() {
    Config().SetScreenLines(0, true);
    Drop().SetStatusLineOn(false);
    pc::SetTextMode(3, false);
    pc::SetWindow(1, 1, 80, 25);
    ResetAnsiState();
    Door().LocalLines = 25;
    Caller().bytes[210] = 24;  // PageLength
  }

  // Fills every cell of the screen with `ch` in `attr`; the window, cursor and
  // current attribute are as before.
  static void FillScreen(char ch, uint8_t attr) {
    for (auto& cell : pc::Video().cells) cell = pc::Cell{static_cast<uint8_t>(ch), attr};
  }
};

// `text` as it stands on screen row `row` from column `column`.
inline std::string ScreenText(int column, int row, size_t length) {
  return testing_support::ScreenRow(row).substr(static_cast<size_t>(column - 1), length);
}

}  // namespace console_testing

}  // namespace vellomar
