// The terminal console in a real terminal: the helper program tty_demo runs in a
// private tmux pane; the pane's contents (with colours) show what was drawn, keys
// are typed with send-keys, and after the end the pane shows the shell's view.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace vellomar {

namespace {

using testing_support::TmuxPane;

constexpr int kWaitMs = 10000;

// One cell of a captured pane: its glyph (UTF-8) and colours (0-15, -1 the
// terminal's default).
struct PaneCell {
  std::string glyph;
  int fg = -1, bg = -1;
  bool blink = false;
};
using PaneRows = std::vector<std::vector<PaneCell>>;

// Reads `capture-pane -p -e` output: text with SGR colour sequences, whose state
// runs on from row to row.
PaneRows ParseCapture(const std::string& text) {
  PaneRows rows(1);
  int fg = -1, bg = -1;
  bool blink = false, bold = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::stringstream ps(text.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(ps, p, ';')) params.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
        if (params.empty()) params.push_back(0);
        for (size_t k = 0; k < params.size(); ++k) {
          int v = params[k];
          if (v == 0) { fg = bg = -1; blink = bold = false; }
          else if (v == 1) bold = true;
          else if (v == 5) blink = true;
          else if (v == 22) bold = false;
          else if (v == 25) blink = false;
          else if (v >= 30 && v <= 37) fg = v - 30;
          else if (v == 39) fg = -1;
          else if (v >= 40 && v <= 47) bg = v - 40;
          else if (v == 49) bg = -1;
          else if (v >= 90 && v <= 97) fg = v - 90 + 8;
          else if (v >= 100 && v <= 107) bg = v - 100 + 8;
          else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (v == 38 ? fg : bg) = params[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    int shown_fg = (bold && fg >= 0 && fg < 8) ? fg + 8 : fg;
    rows.back().push_back(PaneCell{text.substr(i, len), shown_fg, bg, blink});
    i += len;
  }
  return rows;
}

std::string RowText(const PaneRows& rows, size_t y) {
  std::string out;
  if (y < rows.size())
    for (const PaneCell& c : rows[y]) out += c.glyph;
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

// ANSI colour numbers of the PC colours 0-15 (blue is 4, red is 1, brown is 3...).
int Ansi(int pc) {
  const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[pc & 7] + (pc & 8);
}

PaneCell At(const PaneRows& rows, size_t y, size_t x) {
  if (y < rows.size() && x < rows[y].size()) return rows[y][x];
  return PaneCell{"", -2, -2, false};  // off the pane: matches no colour
}

// The sign that tty_demo draws (its rows 1-8) and its colours, found at the top of
// the pane: at row 0 while it runs; after the end at row 0 or 1, as tmux may or may
// not have scrolled for its "Pane is dead" line yet.
void ExpectDemoScreen(const std::string& capture, const std::string& when) {
  SCOPED_TRACE(when);
  PaneRows rows = ParseCapture(capture);
  size_t top = RowText(rows, 0).empty() ? 1 : 0;
  EXPECT_EQ(RowText(rows, top + 0), "┌──────────┐") << capture;
  EXPECT_EQ(RowText(rows, top + 1), "│ VELLOMAR │");
  EXPECT_EQ(RowText(rows, top + 2), "└──────────┘");
  EXPECT_EQ(RowText(rows, top + 3), "████████████████");
  EXPECT_EQ(RowText(rows, top + 4), "xxxxxxxx");
  EXPECT_EQ(RowText(rows, top + 5), "*");
  EXPECT_EQ(RowText(rows, top + 7).substr(0, 5), "READY");
  // Yellow on blue frame, bright white on red text.
  EXPECT_EQ(At(rows, top, 0).fg, Ansi(14));
  EXPECT_EQ(At(rows, top, 0).bg, Ansi(1));
  EXPECT_EQ(At(rows, top + 1, 0).fg, Ansi(14));
  EXPECT_EQ(At(rows, top + 1, 3).fg, Ansi(15));
  EXPECT_EQ(At(rows, top + 1, 3).bg, Ansi(4));
  for (size_t c = 0; c < 16; ++c) {
    EXPECT_EQ(At(rows, top + 3, c).fg, Ansi(static_cast<int>(c))) << "foreground " << c;
    EXPECT_EQ(At(rows, top + 3, c).bg, 0) << "foreground " << c;
  }
  for (size_t c = 0; c < 8; ++c) {
    EXPECT_EQ(At(rows, top + 4, c).bg, Ansi(static_cast<int>(c))) << "background " << c;
    EXPECT_EQ(At(rows, top + 4, c).fg, Ansi(15)) << "background " << c;
  }
  EXPECT_TRUE(At(rows, top + 5, 0).blink);
  EXPECT_EQ(At(rows, top + 5, 0).fg, Ansi(14));
  EXPECT_EQ(At(rows, top + 5, 0).bg, 0);
  EXPECT_FALSE(At(rows, top + 7, 0).blink);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string w;
  while (s >> w) out.push_back(w);
  return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& w) {
  return std::find(v.begin(), v.end(), w) != v.end();
}

class ConsoleTtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellomar-tty-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string ReadText(const std::string& name) {
    std::string path = dir + "/" + name, out;
    if (FILE* f = fopen(path.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      fclose(f);
    }
    return out;
  }
  bool WaitForFile(const std::string& name) {
    for (int waited = 0; waited < kWaitMs; waited += 20) {
      if (!ReadText(name).empty()) return true;
      usleep(20000);
    }
    return false;
  }
  // tmux on the pane's own server (its socket as the pane's $TMUX tells it).
  void TmuxCommand(const std::string& args) {
    std::string env = ReadText("tmux");
    std::string socket = env.substr(0, env.find(','));
    std::string cmd = "tmux -S '" + socket + "' " + args + " >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
  // A tmux format on the pane's own server, e.g. "#{keypad_flag}".
  std::string TmuxFormat(const std::string& format) {
    std::string env = ReadText("tmux");
    std::string socket = env.substr(0, env.find(','));
    std::string out;
    if (FILE* p = popen(("tmux -S '" + socket + "' display -p '" + format + "' 2>/dev/null").c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // A shell command that runs tty_demo and then tells how the terminal was left.
  // It begins with an empty line: soon after the command ends, tmux scrolls the
  // pane by one row for its "Pane is dead" line.
  std::string DemoCommand(const std::string& demo_args) {
    return "echo; echo \"$TMUX\" > " + dir + "/tmux; before=$(stty -g); " TTY_DEMO_BINARY " " +
           demo_args + "; echo EXIT=$?; [ \"$(stty -g)\" = \"$before\" ] && echo MODES-SAME; " +
           "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|isig|icrnl)$' | tr '\\n' ' '";
  }

  std::string dir;
};

// A key typed in the pane: send-keys arguments, the BIOS code the program must
// read (null: nothing), and a pause after it (a lone Esc needs its silence).
struct PaneKey {
  std::string keys;
  const char* code;
  int pause_ms = 0;
};

// Every key of the door's tables, as tmux names them, and a few more.
std::vector<PaneKey> DoorKeys() {
  std::vector<PaneKey> keys = {
      {"F1", "3B00"},  {"F2", "3C00"},   {"F3", "3D00"},    {"F7", "4100"},   {"F10", "4400"},
      {"PPage", "4900"}, {"NPage", "5100"}, {"Up", "4800"},  {"Down", "5000"}, {"Left", "4B00"},
      {"Right", "4D00"}, {"Home", "4700"}, {"End", "4F00"},  {"IC", "5200"},   {"DC", "5300"},
      {"Enter", "1C0D"}, {"BSpace", "0E08"}, {"Tab", "0F09"}, {"a", "1E61"},    {"Z", "2C5A"},
      {"7", "0837"},   {"C-c", "2E03"},  {"-l 'é'", "0082"}, {"-l '░'", "00B0"},
      {"-H ff", nullptr},              // not UTF-8: dropped
      {"-H 1b 5b 39 39 7e", nullptr},  // an escape sequence nobody knows: dropped
      {"Escape", "011B", 300},         // a lone Esc, then a silence
      {"x", "2D78"},                   // a key after the silence is itself, not Alt-x
  };
  static const char* kShiftF[] = {"5400", "5500", "5600", "5700", "5800", "5900", "5A00", "5B00", "5C00", "5D00"};
  static const char* kCtrlF[] = {"5E00", "5F00", "6000", "6100", "6200", "6300", "6400", "6500", "6600", "6700"};
  static const char* kAltDigit[] = {"7800", "7900", "7A00", "7B00", "7C00", "7D00", "7E00", "7F00", "8000", "8100"};
  for (int n = 1; n <= 10; ++n) {
    keys.push_back({"S-F" + std::to_string(n), kShiftF[n - 1]});
    keys.push_back({"C-F" + std::to_string(n), kCtrlF[n - 1]});
    keys.push_back({"M-" + std::to_string(n % 10), kAltDigit[n - 1]});
  }
  // Alt-letters by their PC scan codes (Alt-Q 16 ... Alt-M 50), either case.
  static const char* kAltLetter[26] = {"1E00", "3000", "2E00", "2000", "1200", "2100", "2200",
                                       "2300", "1700", "2400", "2500", "2600", "3200", "3100",
                                       "1800", "1900", "1000", "1300", "1F00", "1400", "1600",
                                       "2F00", "1100", "2D00", "1500", "2C00"};
  for (int i = 0; i < 26; ++i) keys.push_back({std::string("M-") + static_cast<char>('a' + i), kAltLetter[i]});
  keys.push_back({"M-Q", "1000"});
  keys.push_back({"M-X", "2D00"});
  keys.push_back({"q", "1071"});
  keys.push_back({"Escape", "011B"});  // a lone Esc last, nothing after it
  return keys;
}

// The leader key (Ctrl-\, byte 1Ch) and a plain key: every key a desktop terminal
// may keep for itself.
std::vector<PaneKey> LeaderKeys() {
  return {
      {"-H 1c 31", "3B00"},    {"-H 1c 32", "3C00"},  {"-H 1c 33", "3D00"},  // leader 1 2 3: F1 F2 F3
      {"-H 1c 37", "4100"},    {"-H 1c 30", "4400"},                        // leader 7 0: F7 F10
      {"-H 1c 21", "5400"},    {"-H 1c 29", "5D00"},                        // leader ! ): Shift-F1, F10
      {"-H 1c 11", "5E00"},    {"-H 1c 10", "6700"},                        // leader ^Q ^P: Ctrl-F1, F10
      {"-H 1c 68", "2300"},    {"-H 1c 58", "2D00"},                        // leader h X: Alt-H, Alt-X
      {"-H 1c 1b 31", "7800"}, {"-H 1c 1b 30", "8100"},                     // leader Esc 1 0: Alt-1, Alt-0
      {"-H 1c", nullptr, 300}, {"-H 69", "1700"},                           // the leader waits: Alt-I
      {"-H 1c 1c", "2B1C"},                                                 // leader twice: Ctrl-backslash
      {"Enter", "1C0D"},
  };
}

std::string Expected(const std::vector<PaneKey>& keys, int* count) {
  std::string expected;
  *count = 0;
  for (const PaneKey& k : keys)
    if (k.code) {
      expected += std::string(k.code) + "\n";
      ++*count;
    }
  return expected;
}

TEST_F(ConsoleTtyTest, DrawsTheScreenReadsPcKeysAndLeavesTheTerminalAsFound) {
  std::vector<PaneKey> keys = DoorKeys();
  int count = 0;
  std::string expected = Expected(keys, &count);

  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start(DemoCommand(dir + "/keys " + std::to_string(count))));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  ExpectDemoScreen(pane.Capture(true), "while running");
  ASSERT_TRUE(WaitForFile("tmux"));
  EXPECT_EQ(TmuxFormat("#{keypad_cursor_flag}#{keypad_flag}"), "11");  // keys as terminfo names them
  for (const PaneKey& k : keys) {
    pane.SendKeys(k.keys);
    if (k.pause_ms) usleep(static_cast<useconds_t>(k.pause_ms) * 1000);
  }

  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  EXPECT_EQ(ReadText("keys"), expected);
  std::string after = pane.Capture(true);
  ExpectDemoScreen(after, "after the end, above the prompt");
  std::string plain = pane.Capture();
  EXPECT_NE(plain.find("DONE\nEXIT=0\nMODES-SAME\n"), std::string::npos) << plain;
  std::vector<std::string> modes = Words(plain.substr(std::min(plain.find("MODES-SAME"), plain.size())));
  for (const char* mode : {"isig", "icanon", "echo", "icrnl"}) EXPECT_TRUE(Contains(modes, mode)) << mode;
  EXPECT_EQ(TmuxFormat("#{keypad_cursor_flag}#{keypad_flag}"), "00");  // the shell's keypad mode again
}

TEST_F(ConsoleTtyTest, TheLeaderKeyGivesTheKeysDesktopTerminalsKeep) {
  std::vector<PaneKey> keys = LeaderKeys();
  int count = 0;
  std::string expected = Expected(keys, &count);
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start(DemoCommand(dir + "/keys " + std::to_string(count))));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  for (const PaneKey& k : keys) {
    pane.SendKeys(k.keys);
    if (k.pause_ms) usleep(static_cast<useconds_t>(k.pause_ms) * 1000);
  }
  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  EXPECT_EQ(ReadText("keys"), expected);
}

// What the shell reads from the terminal right after the program: nothing, or the
// bytes (as od shows them) of keys that were typed during the run and not read.
std::string AfterCheck() {
  return "; echo EXIT=$?; stty -icanon min 0 time 10; got=$(dd bs=100 count=1 2>/dev/null | od -An -c | tr -d ' \\n');"
         " stty icanon; printf 'AFTER=[%s]\\n' \"$got\"";
}

TEST_F(ConsoleTtyTest, KeysTypedAheadNeverReachTheShell) {
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start("echo; " TTY_DEMO_BINARY " --linger 1500 " + dir + "/keys 1" + AfterCheck()));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitFor("DONE", kWaitMs)) << pane.Capture();
  pane.SendKeys("'echo LEAKED' Enter");  // typed while the program no longer reads
  ASSERT_TRUE(pane.WaitFor("AFTER=", kWaitMs)) << pane.Capture();
  std::string plain = pane.Capture();
  EXPECT_NE(plain.find("EXIT=0\nAFTER=[]"), std::string::npos) << plain;
  EXPECT_EQ(ReadText("keys"), "1C0D\n");
}

TEST_F(ConsoleTtyTest, KeysTypedAheadAreDroppedOnAFatalSignalToo) {
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start("echo; " TTY_DEMO_BINARY " --deaf 5000 " + dir + "/keys 1" + AfterCheck()));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  ASSERT_TRUE(WaitForFile("keys.pid"));
  pane.SendKeys("'echo LEAKED' Enter");
  ASSERT_TRUE(pane.WaitTypedAhead(12, kWaitMs)) << "the keys never reached the terminal";
  ASSERT_EQ(kill(std::atoi(ReadText("keys.pid").c_str()), SIGTERM), 0);
  ASSERT_TRUE(pane.WaitFor("AFTER=", kWaitMs)) << pane.Capture();
  std::string plain = pane.Capture();
  EXPECT_NE(plain.find("EXIT=143\nAFTER=[]"), std::string::npos) << plain;
}

TEST_F(ConsoleTtyTest, SmallTerminalShowsWhatFitsAndResizeRedraws) {
  TmuxPane pane(40, 10);
  ASSERT_TRUE(pane.Start(DemoCommand("--rows50 " + dir + "/keys 1")));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  PaneRows rows = ParseCapture(pane.Capture(true));
  EXPECT_EQ(RowText(rows, 0), "┌──────────┐");
  EXPECT_EQ(RowText(rows, 7), "READY");
  // The bottom row says what is shown, cut to the width.
  EXPECT_EQ(RowText(rows, 9), " Rows 1-9 of 50 shown: the terminal has");
  for (const auto& row : rows) EXPECT_LE(row.size(), 40u);

  // Grown to the PC's 80 x 50: everything is there, down to the far corner.
  ASSERT_TRUE(WaitForFile("tmux"));
  TmuxCommand("resize-window -x 80 -y 50");
  bool corner = false;
  for (int waited = 0; waited < kWaitMs && !corner; waited += 20) {
    rows = ParseCapture(pane.Capture(true));
    corner = rows.size() >= 50 && RowText(rows, 49).size() == 80 && RowText(rows, 49).back() == '#';
    if (!corner) usleep(20000);
  }
  ASSERT_TRUE(corner) << pane.Capture();
  EXPECT_EQ(At(rows, 49, 79).fg, Ansi(10));
  EXPECT_EQ(RowText(rows, 2), "└──────────┘");
  EXPECT_EQ(pane.Capture().find("Rows 1-"), std::string::npos);

  // Shrunk again, then ended: the printed screen is cut to the width.
  TmuxCommand("resize-window -x 30 -y 10");
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  std::string plain = pane.Capture();
  EXPECT_NE(plain.find("EXIT=0\nMODES-SAME"), std::string::npos) << plain;
  EXPECT_EQ(ReadText("keys"), "1C0D\n");
}

TEST_F(ConsoleTtyTest, AFatalSignalStillLeavesTheTerminalAsFound) {
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start(DemoCommand(dir + "/keys 1")));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  ASSERT_TRUE(WaitForFile("keys.pid"));
  int pid = std::atoi(ReadText("keys.pid").c_str());
  ASSERT_GT(pid, 1);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  std::string plain = pane.Capture();
  EXPECT_NE(plain.find("EXIT=143\nMODES-SAME"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("READY"), std::string::npos) << "still on the alternate screen:\n" << plain;
}

TEST_F(ConsoleTtyTest, RefusesWhatIsNotAUsableTerminal) {
  const std::vector<std::pair<std::string, std::string>> runs = {
      {TTY_DEMO_BINARY " < /dev/null", "standard input is not one"},
      {TTY_DEMO_BINARY " > " + dir + "/out", "standard output is not one"},
      {"TERM=vellomar-no-such-terminal " TTY_DEMO_BINARY, "\"vellomar-no-such-terminal\" (TERM) is not known"},
      {"env -u TERM " TTY_DEMO_BINARY, "TERM, which is not set"},
  };
  for (const auto& [command, message] : runs) {
    SCOPED_TRACE(command);
    TmuxPane pane(200, 10);
    ASSERT_TRUE(pane.Start("echo; before=$(stty -g); " + command + "; echo EXIT=$?; " +
                           "[ \"$(stty -g)\" = \"$before\" ] && echo MODES-SAME"));
    ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
    std::string plain = pane.Capture();
    EXPECT_NE(plain.find(message), std::string::npos) << plain;
    EXPECT_NE(plain.find("EXIT=1\nMODES-SAME"), std::string::npos) << plain;
  }
}

}  // namespace

namespace {

// Waits until `ok` holds for the pane's parsed contents; the last contents.
template <typename Ok>
PaneRows WaitForRows(TmuxPane& pane, Ok ok) {
  PaneRows rows;
  for (int waited = 0; waited < kWaitMs; waited += 20) {
    rows = ParseCapture(pane.Capture(true));
    if (ok(rows)) return rows;
    usleep(20000);
  }
  return rows;
}

bool AllBlank(const PaneRows& rows) {
  for (size_t y = 0; y < rows.size(); ++y)
    if (!RowText(rows, y).empty()) return false;
  return true;
}

TEST_F(ConsoleTtyTest, RefreshOffBlanksTheTerminalAndOnRepaintsIt) {
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start(DemoCommand("--blank " + dir + "/keys 3")));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  pane.SendKeys("a");
  PaneRows rows = WaitForRows(pane, AllBlank);
  EXPECT_TRUE(AllBlank(rows)) << pane.Capture();
  pane.SendKeys("b");
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  ExpectDemoScreen(pane.Capture(true), "refresh on again");
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  EXPECT_EQ(ReadText("keys"), "1E61\n3062\n1C0D\n");
}

TEST_F(ConsoleTtyTest, FiftyRowsInATwentyFiveRowTerminalShowWhatFitsAndSaySo) {
  const std::string kNotice = " Rows 1-24 of 50 shown: the terminal has 25 rows";
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start(DemoCommand("--rows50 " + dir + "/keys 1")));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  ASSERT_TRUE(WaitForFile("tmux"));
  PaneRows rows = ParseCapture(pane.Capture(true));
  ASSERT_GE(rows.size(), 25u) << pane.Capture();
  ExpectDemoScreen(pane.Capture(true), "50 rows, 25 shown");
  EXPECT_EQ(RowText(rows, 24), kNotice);
  EXPECT_EQ(At(rows, 24, 1).fg, Ansi(0));
  EXPECT_EQ(At(rows, 24, 1).bg, Ansi(7));
  for (size_t y = 8; y < 24; ++y) EXPECT_EQ(RowText(rows, y), "") << y;

  // Tall enough: all 50 rows, down to the mark in the far corner, and no notice.
  TmuxCommand("resize-window -x 80 -y 50");
  rows = WaitForRows(pane, [](const PaneRows& r) {
    return r.size() >= 50 && RowText(r, 49).size() == 80 && RowText(r, 49).back() == '#';
  });
  ASSERT_TRUE(rows.size() >= 50 && RowText(rows, 49).size() == 80) << pane.Capture();
  EXPECT_EQ(RowText(rows, 24), "");
  // Back to 25 rows: the notice again.
  TmuxCommand("resize-window -x 80 -y 25");
  rows = WaitForRows(pane, [&](const PaneRows& r) { return RowText(r, 24) == kNotice; });
  EXPECT_EQ(RowText(rows, 24), kNotice) << pane.Capture();
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  EXPECT_EQ(ReadText("keys"), "1C0D\n");
}

TEST_F(ConsoleTtyTest, SpeakerTonesRingTheBellAtMostTwiceASecond) {
  TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start(DemoCommand("--tones 20 " + dir + "/keys 2")));
  ASSERT_TRUE(pane.WaitFor("READY", kWaitMs)) << pane.Capture();
  ASSERT_TRUE(WaitForFile("tmux"));
  TmuxCommand("set-hook -g alert-bell \"run-shell 'echo bell >> " + dir + "/bells'\"");
  pane.SendKeys("a");  // twenty tones over one second
  // The tones are over once the next key is read.
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitExit(kWaitMs)) << pane.Capture();
  usleep(300000);  // the last hook runs
  EXPECT_EQ(ReadText("keys"), "1E61\n1C0D\n");
  std::string bells = ReadText("bells");
  size_t rung = static_cast<size_t>(std::count(bells.begin(), bells.end(), '\n'));
  EXPECT_GE(rung, 1u);
  EXPECT_LE(rung, 3u);
}

}  // namespace

}  // namespace vellomar
