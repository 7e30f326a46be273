// A DOOR_ setting the PC does not know, on the sysop's own terminal (tmux): the
// warning stands once on the local screen, as a line of its own, and the door's
// screen is not written over by a copy of it on standard error (which is the same
// terminal).
#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class SettingsWarningTerminalTest : public e2e::SampleDoorTest {};

TEST_F(SettingsWarningTerminalTest, AnUnknownSettingIsWarnedOnceOnTheLocalScreen) {
  Start({}, 25, "DOOR_COM9=1");
  ReachMenu();
  const std::string screen = pane->Capture();
  EXPECT_EQ(Count(screen, "DOOR_COM9 is not a setting of this PC"), 1u) << screen;
  EXPECT_EQ(screen.find("vellomar: DOOR_COM9"), std::string::npos) << screen;
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace

}  // namespace vellomar
