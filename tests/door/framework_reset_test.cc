#include "door/framework_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/held_send.h"
#include "comm/uart_driver.h"
#include "console/local_console.h"
#include "door/bbs_files.h"
#include "door/door_program.h"
#include "door/door_session.h"
#include "door/start_options.h"
#include "door/startup.h"
#include "output/code_expander.h"
#include "platform/bios/video.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {
namespace {

using door_testing::BbsTest;

int StartUpOnly() {
  DoorStartUp();
  return 0;
}

class FrameworkResetTest : public BbsTest {};

// A run that left the framework half-way: a drop file that could not be read, a
// call whose held sends had ended, an ANSI sequence begun on the local screen, the
// door's own values changed. After the reset nothing of it is left.
TEST_F(FrameworkResetTest, NothingOfTheLastRunIsLeft) {
  WriteConfig();  // no drop file
  ASSERT_EQ(Run({"1"}, StartUpOnly), 0);
  ASSERT_NE(DropFileNotRead(), "");
  CommandLineStart().node = 5;
  CommandLineStart().drop_file = "DOOR32.SYS";
  CustomTexts() = {"left over"};
  DoorProgram program;
  program.name = "left over";
  SetCurrentDoorProgram(program);
  SetDoorArguments({"left", "over"});
  Door().LineCounter = 9;
  Door().InChat = true;
  EndHeldSends();
  Uart().count = 3;
  LocalWrite("\x1B[1;31");  // a colour sequence without its end

  ResetFramework();

  EXPECT_EQ(DropFileNotRead(), "");
  EXPECT_EQ(CommandLineStart().node, 0);
  EXPECT_EQ(CommandLineStart().drop_file, "");
  EXPECT_TRUE(CustomTexts().empty());
  EXPECT_EQ(CurrentDoorProgram().name, "");
  EXPECT_TRUE(DoorArguments().empty());
  EXPECT_EQ(Door().LineCounter, 1);
  EXPECT_FALSE(Door().InChat);
  EXPECT_EQ(Door().NodeNumber, 0);
  EXPECT_FALSE(HeldSendsEnded());
  EXPECT_EQ(Uart().count, 0);
  EXPECT_FALSE(Uart().open);
  // The interpreter starts afresh: the "A" is a character in grey on black, not
  // the end of the sequence begun before (cursor up).
  pc::SetWindow(1, 1, 80, 25);
  pc::GotoXY(1, 1);
  LocalWrite("A");
  EXPECT_EQ(pc::Video().cells[0].ch, 'A');
  EXPECT_EQ(pc::Video().cells[0].attr, 0x07);
}

}  // namespace
}  // namespace vellomar
