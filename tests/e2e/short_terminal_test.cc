// The sample door on a sysop's terminal with fewer rows than the PC's screen (the
// usual 80x24, a smaller one, the 50-line mode on 80x25): the terminal shows the
// status line and the rows around the cursor, so the newest output, the menu and
// its prompt are always in sight, and its last row says which rows are shown.
#include <sstream>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

struct ShortTerminalCase {
  const char* name;
  int terminal_rows;
  bool status_line;
  bool fifty_lines;    // Alt-M before the output
  const char* notice;  // the terminal's last row once the output has scrolled
};

void PrintTo(const ShortTerminalCase& c, std::ostream* os) { *os << c.name; }

class ShortTerminal : public SampleDoorTest {
 protected:
  // Waits until the terminal's visible rows satisfy `ok`; the last rows seen.
  template <typename Ok>
  std::vector<std::string> WaitRows(int rows, Ok ok) {
    std::vector<std::string> seen;
    for (int waited = 0; waited < 5000; waited += 20) {
      seen = ScreenRows(rows);
      if (ok(seen)) return seen;
      usleep(20000);
    }
    return seen;
  }
};

class ShortTerminalTest : public ShortTerminal, public testing::WithParamInterface<ShortTerminalCase> {};

std::string Joined(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) out += std::to_string(i + 1) + "|" + rows[i] + "\n";
  return out;
}

// The caller's menu answers scroll the PC screen; after each, the row above the
// terminal's notice holds the prompt the door waits at, the status line stays on
// top, and the notice names the rows shown.
TEST_P(ShortTerminalTest, TheRowsAroundTheCursorStayInSight) {
  const ShortTerminalCase& c = GetParam();
  SampleBbsOptions o;
  o.status_line = c.status_line;
  Start(o, c.terminal_rows);
  ASSERT_NO_FATAL_FAILURE(CallerReachesMenu(caller));
  if (c.fifty_lines) {
    pane->SendKeys("M-m");
    caller.Send("T");
    ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
  }
  const int rows = c.terminal_rows;
  const size_t prompt_row = static_cast<size_t>(rows - 2), notice_row = static_cast<size_t>(rows - 1);
  for (int answer = 1; answer <= 14; ++answer) {
    SCOPED_TRACE("answer " + std::to_string(answer));
    caller.Send("T");
    ASSERT_TRUE(caller.WaitFor("minutes left.")) << caller.Plain();
    ASSERT_TRUE(caller.WaitFor("Your choice:")) << caller.Plain();
    // The screen has scrolled by now: the cursor is on the PC's last row.
    if (answer < 12) continue;
    std::vector<std::string> shown = WaitRows(rows, [&](const std::vector<std::string>& r) {
      return Contains(r[prompt_row], "Your choice:") && Contains(r[notice_row], c.notice);
    });
    EXPECT_TRUE(Contains(shown[prompt_row], "Your choice:")) << Joined(shown);
    EXPECT_TRUE(Contains(shown[prompt_row - 1], "[T] Time left")) << Joined(shown);
    EXPECT_EQ(shown[notice_row].substr(0, std::string(c.notice).size()), c.notice) << Joined(shown);
    EXPECT_EQ(Contains(shown[0], " User:Caller"), c.status_line) << Joined(shown);
  }
  // The sysop's keys still act.
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ShortTerminalTest,
    testing::Values(
        ShortTerminalCase{"Rows24", 24, true, false, " Rows 1-2, 5-25 of 25 shown: the terminal has 24 rows"},
        ShortTerminalCase{"Rows20", 20, true, false, " Rows 1-2, 9-25 of 25 shown: the terminal has 20 rows"},
        ShortTerminalCase{"Rows24NoStatusLine", 24, false, false, " Rows 3-25 of 25 shown: the terminal has 24 rows"},
        ShortTerminalCase{"FiftyLinesOnRows25", 25, true, true,
                          " Rows 1-2, 29-50 of 50 shown: the terminal has 25 rows"}),
    [](const testing::TestParamInfo<ShortTerminalCase>& i) { return i.param.name; });

}  // namespace
}  // namespace e2e

}  // namespace vellomar
