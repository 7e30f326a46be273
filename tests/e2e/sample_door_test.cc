// The sysop's seat on a real call: the sample door in a real terminal with a
// caller on a TCP line; the sysop's keys pressed in the terminal, the caller's
// keys sent over the line, and what each side sees, the exit code and the BBS's
// files afterwards.
#include <sstream>


#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The sysop's exit key leaves the caller on line for the BBS: nothing is sent to
// the modem, the node file shows the node idle, and the exit code is 100.
TEST_F(SampleDoorTest, AltXLeavesTheLineUpWithExitCode100) {
  Start();
  ReachMenu();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_FALSE(Contains(caller.raw(), "ATH0")) << caller.raw();
  const std::string screen = pane->Capture();
  EXPECT_TRUE(Contains(screen, "\u25a0 Closing Comport.")) << screen;
  EXPECT_TRUE(Contains(screen, "\u25a0 Sysop exit.")) << screen;
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 0")) << NodeFileJson();
  // Nothing of this run is an entry of the activity log.
  EXPECT_FALSE(std::filesystem::exists(dir + "/LOG1.TXT"));
}

// The two ends of a call while the door waits, on a node whose port is driven
// through the UART driver and on one driven through the FOSSIL driver.
class SampleDoorEndsTest : public SampleDoorTest, public testing::WithParamInterface<int> {
 protected:
  void StartOnDriver() {
    SampleBbsOptions o;
    o.driver = GetParam();
    Start(o);
  }
};

// The sysop's hang-up key: the modem's hang-up text and two CRs, the line dropped,
// exit code 0.
TEST_P(SampleDoorEndsTest, AltHHangsUpWithExitCode0) {
  StartOnDriver();
  ReachMenu();
  ExpectSysopHangUp();
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 0")) << NodeFileJson();
}

// The caller hangs up while the door waits: "Lost carrier", exit code 0, the node
// file shows the node idle.
TEST_P(SampleDoorEndsTest, ClosingTheConnectionEndsLostCarrier) {
  StartOnDriver();
  ReachMenu();
  caller.Close();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Lost carrier")) << pane->Capture();
  EXPECT_TRUE(Contains(NodeFileJson(), "\"Activity\": 0")) << NodeFileJson();
}

INSTANTIATE_TEST_SUITE_P(Drivers, SampleDoorEndsTest, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 1 ? "Fossil" : "Uart"; });

// PgDn takes five minutes a press: below three minutes the warning comes once,
// at none the caller is shown NOTIME and the call ends.
TEST_F(SampleDoorTest, PgDnUntilTheTimeIsGoneEndsUsertimeExpired) {
  SampleBbsOptions o;
  o.time_left = 700;
  Start(o);
  ReachMenu();
  pane->SendKeys("NPage");
  pane->SendKeys("NPage");
  ASSERT_TRUE(caller.WaitFor(kTimeWarning)) << caller.Plain();
  pane->SendKeys("NPage");
  ASSERT_TRUE(caller.WaitFor("NO TIME LEFT SCREEN")) << caller.Plain();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_TRUE(Contains(caller.raw(), "ATH0\r\r"));
  EXPECT_EQ(caller.Plain().find(kTimeWarning), caller.Plain().rfind(kTimeWarning)) << "warned once";
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 Usertime expired")) << pane->Capture();
}

// Nobody types: the call ends with "User timeout" after about five minutes, here
// on a clock that runs 600 times as fast as the host's.
TEST_F(SampleDoorTest, SilenceEndsUserTimeout) {
  SampleBbsOptions o;
  o.time_left = 2147483647;
  Start(o, 25, "DOOR_CLOCK_RATE=600");
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_TRUE(Contains(caller.raw(), "ATH0\r\r"));
  EXPECT_TRUE(Contains(pane->Capture(), "\u25a0 User timeout")) << pane->Capture();
}

// F10 hides the status line and shows it again; the caller sees nothing of it.
TEST_F(SampleDoorTest, F10HidesAndShowsTheStatusLine) {
  Start();
  ReachMenu();
  ASSERT_TRUE(pane->WaitFor(" User:Caller", 5000)) << pane->Capture();
  const size_t sent = caller.raw().size();
  pane->SendKeys("F10");
  bool hidden = false;
  for (int i = 0; i < 100 && !hidden; ++i) {
    hidden = !Contains(ScreenRows(25)[0], "User:");
    if (!hidden) usleep(20000);
  }
  EXPECT_TRUE(hidden) << pane->Capture();
  pane->SendKeys("F10");
  EXPECT_TRUE(pane->WaitFor(" User:Caller", 5000)) << pane->Capture();
  // The door answers the caller's next key after the sysop's: what it sent for
  // the F10s has come before that answer, and none of it is the status line.
  caller.Send("T");
  ASSERT_TRUE(caller.WaitFor("minutes left.")) << caller.Plain();
  const std::string after = caller.raw().substr(sent);
  EXPECT_FALSE(Contains(after, "User:")) << after;
  EXPECT_FALSE(Contains(after, "Location:")) << after;
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Alt-1 to Alt-0 and Alt-I choose the status line's second row; the password
// page shows a mask, never the password.
TEST_F(SampleDoorTest, StatusPagesFromTheKeys) {
  Start();
  ReachMenu();
  const struct {
    const char* key;
    const char* row2;
  } pages[] = {
      {"M-2", " UL:"},        {"M-3", " Next event:"},  {"M-4", " ConfAxx: [A1 ] Securitylevel: [ 50]"},
      {"M-9", " Hidden: No  Lines: 24"}, {"M-0", " Password:********"}, {"M-1", " Heap memory: "},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.key);
    pane->SendKeys(p.key);
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
      shown = Contains(ScreenRows(25)[1], p.row2);
      if (!shown) usleep(20000);
    }
    EXPECT_TRUE(shown) << ScreenRows(25)[1];
    EXPECT_FALSE(Contains(pane->Capture(), "SECRET"));
  }
  // Alt-I: the general layout, the location and the memory figure without label.
  pane->SendKeys("M-i");
  bool general = false;
  for (int i = 0; i < 100 && !general; ++i) {
    const std::string row2 = ScreenRows(25)[1];
    general = Contains(row2, " Location:Home Town") && !Contains(row2, "Heap memory");
    if (!general) usleep(20000);
  }
  EXPECT_TRUE(general) << ScreenRows(25)[1];
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Alt-M: 50 lines on a terminal tall enough, the caller's output then runs past
// row 25; Alt-M again: back to 25 lines.
TEST_F(SampleDoorTest, AltMSwitchesTo50LinesAndBack) {
  Start({}, 52);
  ReachMenu();
  // The door reads the sysop's keys in order: once the status page key after
  // Alt-M shows its page, the switch is done.
  const auto switch_height = [this](const char* page_key, const char* page_row2) {
    pane->SendKeys("M-m");
    pane->SendKeys(page_key);
    bool switched = false;
    for (int i = 0; i < 250 && !switched; ++i) {
      switched = Contains(ScreenRows(52)[1], page_row2);
      if (!switched) usleep(20000);
    }
    ASSERT_TRUE(switched) << pane->Capture();
  };
  // The last row of the pane that shows the menu's prompt, once the screen shows
  // what `done` asks of it (at most 5 s).
  const auto last_menu_row = [this](const std::function<bool(int)>& done) {
    int last = 0;
    for (int i = 0; i < 250; ++i) {
      const std::vector<std::string> rows = ScreenRows(52);
      last = 0;
      for (int r = 0; r < 52; ++r)
        if (Contains(rows[static_cast<size_t>(r)], "Your choice:")) last = r + 1;
      if (done(last)) break;
      usleep(20000);
    }
    return last;
  };
  switch_height("M-2", " UL:");
  for (int i = 0; i < 12; ++i) {
    caller.Send("T");
    ASSERT_TRUE(caller.WaitFor("minutes left.")) << caller.Plain();
  }
  ASSERT_TRUE(caller.WaitFor("Your choice:"));
  const int last_menu = last_menu_row([](int row) { return row > 25; });
  EXPECT_GT(last_menu, 25) << pane->Capture();
  EXPECT_LE(last_menu, 50);

  switch_height("M-1", " Heap memory: ");
  caller.Send("T");
  ASSERT_TRUE(caller.WaitFor("Your choice:"));
  EXPECT_LE(last_menu_row([](int row) { return row > 0 && row <= 25; }), 25) << pane->Capture();
  const std::vector<std::string> rows = ScreenRows(52);
  for (int r = 25; r < 52; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)].find_first_not_of(' '), std::string::npos)
      << "row " << r + 1 << ": " << rows[static_cast<size_t>(r)];
  EXPECT_TRUE(Contains(rows[0], "User:Caller")) << pane->Capture();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Alt-V: the sysop types a file name on the local keyboard; the caller is told,
// shown the file and asked for a key.
TEST_F(SampleDoorTest, AltVShowsAFileTheSysopChooses) {
  Start();
  ReachMenu();
  pane->SendKeys("M-v");
  ASSERT_TRUE(caller.WaitFor(kViewerBefore)) << caller.Plain();
  ASSERT_TRUE(pane->WaitFor("Enter local filename to view:", 5000)) << pane->Capture();
  pane->SendKeys("-l '" + dir + "/NEWS.PCB'");
  pane->SendKeys("Enter");
  ASSERT_TRUE(caller.WaitFor(kViewerAfter)) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("NEWS LINE ONE")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("NEWS LINE TWO")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor(kPausePrompt)) << caller.Plain();
  // The prompt for the name was the sysop's alone.
  EXPECT_FALSE(Contains(caller.Plain(), "Enter local filename"));
  EXPECT_TRUE(pane->WaitFor("NEWS LINE TWO", 5000)) << pane->Capture();
  caller.Send(" ");
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Alt-V with a host path whose directory has a dot in its name and a file name
// without extension: the file's colour-code variant is shown.
TEST_F(SampleDoorTest, AltVFindsTheVariantInAHostDirectoryWithADot) {
  Start();
  testing_support::WriteFile(dir + "/v1.0/NEWS.PCB", "DOTTED DIRECTORY NEWS\r\n");
  ReachMenu();
  pane->SendKeys("M-v");
  ASSERT_TRUE(pane->WaitFor("Enter local filename to view:", 5000)) << pane->Capture();
  pane->SendKeys("-l '" + dir + "/v1.0/NEWS'");
  pane->SendKeys("Enter");
  ASSERT_TRUE(caller.WaitFor(kViewerAfter)) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("DOTTED DIRECTORY NEWS")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor(kPausePrompt)) << caller.Plain();
  EXPECT_TRUE(pane->WaitFor("DOTTED DIRECTORY NEWS", 5000)) << pane->Capture();
  caller.Send(" ");
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// A caller whose graphics mode is empty: the welcome screen's name becomes
// "DOORALL.", which opens the BBS's DOORALL as DOS would (a trailing dot is no
// extension).
TEST_F(SampleDoorTest, AnEmptyGraphicsModeShowsTheWelcomeWithoutExtension) {
  SampleBbsOptions o;
  o.graphics = "";
  o.welcome_file = "DOORALL";
  Start(o);
  // Without ANSI the colour code is dropped and the MCI code still acts.
  ASSERT_TRUE(caller.WaitFor("WELCOME SCREEN for Caller")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  EXPECT_FALSE(Contains(caller.Plain(), "Welcome to the sample door"));
  EXPECT_TRUE(pane->WaitFor("WELCOME SCREEN for Caller", 5000)) << pane->Capture();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Alt-V's name editor: an echo that runs onto a second row is taken back whole by
// Esc and by Backspace, on the sysop's screen.
TEST_F(SampleDoorTest, AltVErasesANameOverTwoRows) {
  Start();
  ReachMenu();
  pane->SendKeys("M-v");
  ASSERT_TRUE(pane->WaitFor("Enter local filename to view:", 5000)) << pane->Capture();
  const std::string typed = std::string(51, 'a') + std::string(9, 'b');
  auto shows_typing = [&](const std::vector<std::string>& rows) {
    for (const std::string& r : rows)
      if (Contains(r, "aaa") || Contains(r, "bbb")) return true;
    return false;
  };
  pane->SendKeys("-l " + typed);
  ASSERT_TRUE(pane->WaitFor("bbbbbbbbb", 5000)) << pane->Capture();
  pane->SendKeys("Escape");
  // A lone Esc is Esc after a short silence: the next key waits for it to act.
  for (int waited = 0; waited < 5000 && Contains(pane->Capture(), "bbb"); waited += 20) usleep(20000);
  pane->SendKeys("-l z");
  ASSERT_TRUE(pane->WaitFor("view:z", 5000)) << pane->Capture();
  EXPECT_FALSE(shows_typing(ScreenRows(25))) << pane->Capture();
  pane->SendKeys("BSpace");
  pane->SendKeys("-l " + typed);
  ASSERT_TRUE(pane->WaitFor("bbbbbbbbb", 5000)) << pane->Capture();
  for (int i = 0; i < 60; ++i) pane->SendKeys("BSpace");
  pane->SendKeys("-l y");
  ASSERT_TRUE(pane->WaitFor("view:y", 5000)) << pane->Capture();
  EXPECT_FALSE(shows_typing(ScreenRows(25))) << pane->Capture();
  pane->SendKeys("Enter");  // no file of that name: the pause prompt all the same
  ASSERT_TRUE(caller.WaitFor(kPausePrompt)) << caller.Plain();
  caller.Send(" ");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Alt-Q with a capture file that cannot be opened: the notice stands on a row of
// its own below the caller's prompt, the local screen goes on after the prompt as
// the caller's does, and the next line takes the notice's row.
TEST_F(SampleDoorTest, TheNoCaptureNoticeLeavesTheLocalScreenAsTheCallers) {
  std::filesystem::create_directories(dir + "/KOLCAP.1");  // stands where the capture file goes
  Start();
  ReachMenu();
  pane->SendKeys("M-q");
  ASSERT_TRUE(pane->WaitFor("\u25a0 No capture:", 5000)) << pane->Capture();
  auto row_of = [this](const std::string& text) {
    const std::vector<std::string> rows = ScreenRows(25);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].rfind(text, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  const int prompt = row_of("Your choice: ");
  ASSERT_GE(prompt, 0) << pane->Capture();
  EXPECT_EQ(ScreenRows(25)[static_cast<size_t>(prompt)].find_last_not_of(' '), 11u) << pane->Capture();
  EXPECT_EQ(row_of("\u25a0 No capture:"), prompt + 1) << pane->Capture();
  caller.Send("t");
  ASSERT_TRUE(caller.WaitFor("minutes left.")) << caller.Plain();
  ASSERT_TRUE(pane->WaitFor("minutes left.", 5000)) << pane->Capture();
  const std::vector<std::string> rows = ScreenRows(25);
  EXPECT_EQ(rows[static_cast<size_t>(prompt)].rfind("Your choice: T", 0), 0u) << pane->Capture();
  EXPECT_EQ(rows[static_cast<size_t>(prompt) + 1].rfind("You have ", 0), 0u) << pane->Capture();
  EXPECT_EQ(rows[static_cast<size_t>(prompt) + 1].find("capture"), std::string::npos) << pane->Capture();
  EXPECT_EQ(pane->Capture().find("No capture"), std::string::npos) << pane->Capture();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// Shift-F1 and Ctrl-F1 print the sysop's macros 1 and 11 to the caller.
TEST_F(SampleDoorTest, SysopMacrosFromShiftAndCtrlF1) {
  Start();
  ReachMenu();
  pane->SendKeys("S-F1");
  ASSERT_TRUE(caller.WaitFor(kMacro1)) << caller.Plain();
  pane->SendKeys("C-F1");
  ASSERT_TRUE(caller.WaitFor(kMacro11)) << caller.Plain();
  EXPECT_TRUE(pane->WaitFor(kMacro11, 5000)) << pane->Capture();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// The long text pauses at each full page: "N" stops it, "NS" lets it run to its
// end without another prompt.
TEST_F(SampleDoorTest, MorePromptStopsAndRunsNonStop) {
  SampleBbsOptions o;
  o.page_length = 10;
  Start(o);
  ReachMenu();
  caller.Send("S");
  ASSERT_TRUE(caller.WaitFor(kMorePrompt)) << caller.Plain();
  caller.Send("N\r");
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  EXPECT_FALSE(Contains(caller.Plain(), "Line 20 of 60"));

  const size_t second = caller.Plain().size();
  caller.Send("S");
  ASSERT_TRUE(caller.WaitFor(kMorePrompt)) << caller.Plain();
  caller.Send("ns\r");
  ASSERT_TRUE(caller.WaitFor("Line 60 of 60")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  const std::string run = caller.Plain().substr(second);
  EXPECT_EQ(run.find(kMorePrompt), run.rfind(kMorePrompt)) << "one prompt, then non-stop: " << run;
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// The caller's line input over the wire: a Backspace on nothing sends nothing, a
// Backspace takes back one character, keys past the 30 kept are not echoed, and
// the echo is exactly what is kept.
TEST_F(SampleDoorTest, TheLineInputEchoesWhatItKeeps) {
  Start();
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send("\bA\bB" + std::string(35, 'x') + "\r");
  ASSERT_TRUE(caller.WaitFor("Hello, ")) << caller.Plain();
  ASSERT_TRUE(caller.WaitFor("!")) << caller.Plain();
  const std::string& raw = caller.raw();
  const std::string prompt_end = "call you? \x1b[0;37;40m";
  const size_t echo_at = raw.find(prompt_end);
  ASSERT_NE(echo_at, std::string::npos) << raw;
  const std::string echo = "A\b \bB" + std::string(29, 'x') + "\n\r";
  EXPECT_EQ(raw.substr(echo_at + prompt_end.size(), echo.size()), echo);
  EXPECT_TRUE(Contains(caller.Plain(), "Hello, B" + std::string(29, 'x') + "!"));
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// A name typed with colour codes comes back in the greeting as typed: no code in
// it acts, on the caller's screen or the sysop's.
TEST_F(SampleDoorTest, TheGreetingShowsTheNameAsTyped) {
  Start();
  ASSERT_TRUE(caller.WaitFor("What shall the door call you?")) << caller.Plain();
  caller.Send("@X4Fbob@CLS@\r");
  ASSERT_TRUE(caller.WaitFor("Hello, @X4Fbob@CLS@!")) << caller.Plain();
  const std::string& raw = caller.raw();
  const size_t hello = raw.find("Hello, ");
  ASSERT_NE(hello, std::string::npos);
  // The greeting's own colours, the name's bytes as typed, then the greeting's.
  const std::string greeting = "Hello, \x1b[1;37;40m@X4Fbob@CLS@\x1b[1;36;40m!";
  EXPECT_EQ(raw.substr(hello, greeting.size()), greeting);
  EXPECT_EQ(raw.find("\x1b[1;37;41m"), std::string::npos);
  ASSERT_TRUE(pane->WaitFor("Hello, @X4Fbob@CLS@!", 5000)) << pane->Capture();
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

// The caller's menu answer Q hands the caller back to the BBS: exit code 0, the
// line stays up (nothing sent to the modem).
TEST_F(SampleDoorTest, TheCallerGoesBackToTheBbs) {
  Start();
  ReachMenu();
  caller.Send("q");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_TRUE(Contains(caller.Plain(), "Back to the BBS."));
  EXPECT_FALSE(Contains(caller.raw(), "ATH0"));
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
