// The sysop's chats on a real call: the sample door in a real terminal (the
// sysop's screen and keyboard) with a caller on a TCP line whose terminal is a
// real terminal emulator. Both sides type; each sees the other's text where the
// chat puts it, in the typist's colour, and the BBS's log and node file record it.
#include <sstream>
#include <string>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

using testing_support::CallerScreen;

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The first row of the caller's screen that reads `text` exactly, or 0.
int RowOf(const CallerScreen& s, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (s.Row(row) == text) return row;
  return 0;
}

class ChatTest : public SampleDoorTest {
 protected:
  bool CallerSeesRow(const std::string& text) {
    return caller.WaitScreen([&](const CallerScreen& s) { return RowOf(s, text) != 0; });
  }
  bool SysopSees(const std::string& text) { return pane->WaitFor(text, 10000); }
  std::string Log() { return testing_support::ReadFile(dir + "/LOG1.TXT"); }
};

// F1: the line chat. What either side types shows on both screens, wrapped at
// the end of the line and with the typing shortcuts of WORDWRAP.CFG replaced; the
// caller's Esc and the codes the caller types are text; the sysop's Esc ends it.
TEST_F(ChatTest, LineChatBothSidesSeeTheTextWrappedAndReplaced) {
  Start();
  ReachMenu();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain();
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 17")) << NodeFileJson();

  caller.Send("hello teh sysop\r");
  ASSERT_TRUE(CallerSeesRow("hello the sysop")) << caller.Screen()->Text();
  pane->SendText("hi brb");
  pane->SendKeys("Enter");
  ASSERT_TRUE(CallerSeesRow("hi be right back")) << caller.Screen()->Text();
  ASSERT_TRUE(SysopSees("hello the sysop")) << pane->Capture();
  ASSERT_TRUE(SysopSees("hi be right back")) << pane->Capture();
  {
    auto s = caller.Screen();
    EXPECT_EQ(s->Foreground(1, RowOf(*s, "hello the sysop")), 14);  // the caller's colour
    EXPECT_EQ(s->Foreground(1, RowOf(*s, "hi be right back")), 11);  // the sysop's
  }

  // 78 characters, then one more: the last word moves to the next line.
  caller.Send(std::string(66, 'a') + " HELLO WORLD!\r");
  ASSERT_TRUE(CallerSeesRow("WORLD!")) << caller.Screen()->Text();
  EXPECT_NE(RowOf(*caller.Screen(), std::string(66, 'a') + " HELLO"), 0) << caller.Screen()->Text();
  ASSERT_TRUE(SysopSees("WORLD!")) << pane->Capture();

  // The caller cannot end the chat, nor make the door act on typed codes.
  caller.Send("\x1b" "@CLS@ @HANGUP@ @PAUSE@\r");
  ASSERT_TRUE(CallerSeesRow("@CLS@ @HANGUP@ @PAUSE@")) << caller.Screen()->Text();
  EXPECT_NE(RowOf(*caller.Screen(), "hello the sysop"), 0) << "the screen was not cleared";
  EXPECT_FALSE(caller.closed());

  pane->SendKeys("Escape");
  ASSERT_TRUE(caller.WaitFor("CHAT END")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  const std::string log = Log();
  const size_t started = log.find("Sysop started linechat."), ended = log.find("Sysop ended linechat.");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_NE(ended, std::string::npos) << log;
  EXPECT_LT(started, ended) << log;
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
}

// F2 opens the line chat with the other start screen; F1 ends it.
TEST_F(ChatTest, F2OpensTheLineChatAndF1EndsIt) {
  Start();
  ReachMenu();
  pane->SendKeys("F2");
  ASSERT_TRUE(caller.WaitFor("CHAT START F2")) << caller.Plain();
  caller.Send("from the caller\r");
  ASSERT_TRUE(SysopSees("from the caller")) << pane->Capture();
  pane->SendKeys("F1");
  ASSERT_TRUE(caller.WaitFor("CHAT END")) << caller.Plain();
  EXPECT_FALSE(Contains(caller.Plain(), "CHAT START F1")) << "no second chat";
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
}

// F3: the split-screen chat. The SPLIT screen with both names, the sysop's text
// in the upper window, the caller's in the lower one, on both screens; the
// caller's window scrolls at its tenth line; the end clears the screen.
TEST_F(ChatTest, SplitChatDrawsBothWindowsOnBothScreens) {
  Start();
  ReachMenu();
  pane->SendKeys("F3");
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Row(1) == "SPLIT TOP" && s.At(60, 11, 13) == "The Sysop    " && s.At(60, 22, 13) == "Caller       ";
  })) << caller.Screen()->Text();
  std::string frame;
  for (int i = 0; i < 10; ++i) frame += "\u2550";  // CP437 205, as a PC terminal draws it
  EXPECT_EQ(caller.Screen()->At(1, 11, 23), frame + " SYSOP WINDOW");

  caller.Send("from the caller\r");
  pane->SendText("from the sysop");
  pane->SendKeys("Enter");
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.At(2, 12, 15) == "from the caller" && s.At(2, 2, 14) == "from the sysop";
  })) << caller.Screen()->Text();
  {
    auto s = caller.Screen();
    EXPECT_EQ(s->Foreground(2, 12), 14);
    EXPECT_EQ(s->Foreground(2, 2), 11);
  }
  ASSERT_TRUE(SysopSees("from the caller")) << pane->Capture();
  ASSERT_TRUE(SysopSees("from the sysop")) << pane->Capture();

  // Nine more lines take the caller's window past its last row: it is blanked and
  // shows its last two lines on its first two rows.
  for (int n = 2; n <= 10; ++n) caller.Send("line " + std::to_string(n) + "\r");
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Row(12) == " line 9" && s.Row(13) == " line 10" && s.Row(14).empty() && s.Row(21).empty();
  })) << caller.Screen()->Text();
  EXPECT_EQ(caller.Screen()->At(2, 2, 14), "from the sysop");  // the other window stays

  // 77 characters fill a window's line; the next one moves the last word down.
  caller.Send(std::string(65, 'b') + " HELLO WORLD!");
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Row(14) == " " + std::string(65, 'b') + " HELLO" && s.Row(15) == " WORLD!";
  })) << caller.Screen()->Text();
  ASSERT_TRUE(SysopSees(" WORLD!")) << pane->Capture();

  caller.Send("\x1b");  // the caller's Esc is nothing
  pane->SendKeys("Escape");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  EXPECT_EQ(caller.Screen()->Row(12), "") << "the end clears the screen";
  const std::string log = Log();
  const size_t started = log.find("Sysop started splitchat."), ended = log.find("Sysop ended splitchat.");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_LT(started, ended) << log;
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 17")) << NodeFileJson();
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
}

// A caller whose page is shorter than the chat screen: the sysop's screen still
// has the lower frame's name where the chat writes it (window row 22, the
// terminal's row 24), not after the sysop's name.
TEST_F(ChatTest, SplitChatPlacesTheLowerFrameForAShortPage) {
  SampleBbsOptions o;
  o.page_length = 20;
  Start(o);
  ReachMenu();
  pane->SendKeys("F3");
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.At(60, 22, 13) == "Caller       "; }))
      << caller.Screen()->Text();
  std::vector<std::string> rows;
  for (int waited = 0; waited < 5000; waited += 20) {
    rows = ScreenRows(25);
    if (rows[23].find("CALLER WINDOW") != std::string::npos && rows[23].find("Caller") != std::string::npos) break;
    usleep(20000);
  }
  // Column 60: "CALLER WINDOW" ends at column 24.
  EXPECT_NE(rows[23].find("CALLER WINDOW" + std::string(35, ' ') + "Caller"), std::string::npos) << pane->Capture();
  EXPECT_EQ(rows[12].find("Caller"), std::string::npos) << pane->Capture();
  pane->SendKeys("Escape");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
}

// The demo BBS's SPLIT screen in the sysop's 25-row terminal with the status line
// on: the screen fits the 23 rows of the local window, so the frames and names
// stand on the rows the chat writes to (window rows 11 and 22) and nothing
// scrolls away.
TEST(DemoSplitScreenTest, FitsTheLocalWindow) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  testing_support::ProcessResult made = testing_support::RunProcess(
      {"/bin/bash", std::string(SOURCE_DIR) + "/demo/make-demo.sh", testing_support::BbsfileBinary(), dir}, {}, dir);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  testing_support::TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start("cd '" + dir + "' && DOOR_DRIVE_C='" + dir + "' KOLTAN='C:\\KOLTAN' DOOR_CONSOLE=tty '" +
                         SAMPLEDOOR_BINARY + "' 1"));
  ASSERT_TRUE(pane.WaitFor("What shall the door call you?", 10000)) << pane.Capture();
  pane.SendKeys("F3");
  ASSERT_TRUE(pane.WaitFor("Demo Caller", 10000)) << pane.Capture();
  std::vector<std::string> rows;
  {
    std::stringstream ss(pane.Capture());
    std::string r;
    while (std::getline(ss, r)) rows.push_back(r);
  }
  ASSERT_GE(rows.size(), 25u) << pane.Capture();
  rows.erase(rows.begin(), rows.end() - 25);  // the terminal's 25 rows
  std::string frame;
  for (int i = 0; i < 10; ++i) frame += "\u2550";
  EXPECT_TRUE(Contains(rows[2], "Split-screen chat")) << pane.Capture();           // window row 1
  EXPECT_EQ(rows[12].rfind(frame + " Sysop ", 0), 0u) << pane.Capture();           // window row 11
  EXPECT_TRUE(Contains(rows[12], "Demo Sysop")) << pane.Capture();
  EXPECT_EQ(rows[23].rfind(frame + " You ", 0), 0u) << pane.Capture();             // window row 22
  EXPECT_TRUE(Contains(rows[23], "Demo Caller")) << pane.Capture();
  pane.SendKeys("Escape");
  // The end clears the screen; the sysop's exit key then ends the door.
  for (int waited = 0; waited < 5000 && Contains(pane.Capture(), "Demo Sysop"); waited += 20) usleep(20000);
  pane.SendKeys("M-x");
  EXPECT_TRUE(pane.WaitExit(10000)) << pane.Capture();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
