// The chats on a real call when something else happens inside them: the sample
// door on the sysop's terminal (tmux), a TCP caller. A long file the sysop shows
// with Alt-V runs through without a page pause on both screens; a SIGQUIT in the
// chat still gives the node back to the BBS (NODE.1 idle, not "in chat") and
// leaves the terminal as the door found it.
#include <signal.h>

#include <memory>
#include <string>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

using testing_support::ReadFile;

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class ChatFaultsTest : public SampleDoorTest {
 protected:
  // Starts the door as Start does, noting its process id and the terminal's
  // settings before and after it.
  void StartNoted() {
    MakeSampleBbs(dir);
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "LONG LINE " + std::to_string(i) + "\r\n";
    testing_support::WriteFile(dir + "/LONG.PCB", text);
    StartNotedDoor();
  }
};

TEST_F(ChatFaultsTest, AltVInTheLineChatShowsALongFileWithoutPagePauses) {
  StartNoted();
  ReachMenu();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain();
  pane->SendKeys("M-v");
  ASSERT_TRUE(pane->WaitFor("Enter local filename to view:", 5000)) << pane->Capture();
  pane->SendKeys("-l '" + dir + "/LONG.PCB'");
  pane->SendKeys("Enter");
  // The whole file, then the viewer's own pause: no more prompt on the way.
  ASSERT_TRUE(caller.WaitFor("LONG LINE 60", 5000)) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor(kPausePrompt, 5000)) << caller.Plain();
  EXPECT_FALSE(Contains(caller.Plain(), kMorePrompt)) << caller.Plain();
  EXPECT_TRUE(pane->WaitFor("LONG LINE 60", 5000)) << pane->Capture();
  caller.Send(" ");
  caller.Send("still chatting\r");
  EXPECT_TRUE(pane->WaitFor("still chatting", 5000)) << pane->Capture();
  pane->SendKeys("Escape");
  ASSERT_TRUE(caller.WaitFor("CHAT END")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ChatFaultsTest, SigquitInTheChatLeavesTheNodeIdleAndTheTerminalAsFound) {
  StartNoted();
  ReachMenu();
  const std::string before = ReadFile(dir + "/stty-before");
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain();
  ASSERT_TRUE(Contains(NodeFileJson(), "\"Activity\": 17")) << NodeFileJson();
  const pid_t pid = DoorPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGQUIT);
  EXPECT_EQ(WaitExit(), 128 + SIGQUIT);
  const std::string node = NodeFileJson();
  EXPECT_TRUE(Contains(node, "\"Activity\": 0")) << node;
  EXPECT_EQ(AfterWhenWritten(), before) << "the terminal is not back as it was";
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
