// The sysop runs the door in a real terminal (tmux) on a local logon: the boxed
// report is read off the terminal after the door has ended, with its colours,
// and the terminal is usable again.
#include <fstream>
#include <sstream>

#include "tests/e2e/e2e_bbs.h"
#include "platform/host/cp437.h"
#include "tests/support/door_process.h"
#include "tests/support/tmux.h"

namespace vellomar {

namespace {

struct Glyph {
  std::string ch;  // one character, UTF-8
  int fg = -1;     // SGR colour 30..37 / 90..97, -1 default
  int bg = -1;     // 40..47 / 100..107, -1 default
};

// Splits a captured row into characters with the colours tmux reports for them.
// tmux carries the colours over from the row before, so the state is passed on.
struct Pen {
  int fg = -1, bg = -1;
};
std::vector<Glyph> Glyphs(const std::string& row, Pen* pen) {
  std::vector<Glyph> out;
  int& fg = pen->fg;
  int& bg = pen->bg;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      size_t end = row.find('m', i);
      if (end == std::string::npos) break;
      std::stringstream params(row.substr(i + 2, end - i - 2));
      std::string p;
      std::vector<int> ps;
      while (std::getline(params, p, ';')) ps.push_back(p.empty() ? 0 : std::stoi(p));
      if (ps.empty()) ps.push_back(0);
      for (size_t k = 0; k < ps.size(); ++k) {
        int v = ps[k];
        if (v == 0) fg = bg = -1;
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v;
        else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = v;
        else if (v == 39) fg = -1;
        else if (v == 49) bg = -1;
        else if ((v == 38 || v == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
          int n = ps[k + 2];
          int sgr = n < 8 ? 30 + n : 90 + (n - 8);
          if (v == 38) fg = sgr; else bg = sgr + 10;
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(row[i]);
    if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
    out.push_back(Glyph{row.substr(i, len), fg, bg});
    i += len;
  }
  return out;
}

std::vector<std::string> Rows(const std::string& capture) {
  std::vector<std::string> rows;
  std::stringstream ss(capture);
  std::string r;
  while (std::getline(ss, r)) rows.push_back(r);
  return rows;
}

std::string Plain(const std::vector<Glyph>& g) {
  std::string s;
  for (const Glyph& x : g) s += x.ch;
  return s;
}

std::string ExpectedUtf8(const std::string& cp437) { return pc::Cp437ToUtf8(cp437); }

using ReportTerminalTest = e2e::BbsTest;

TEST_F(ReportTerminalTest, TheSysopSeesTheBoxedReportInColour) {
  testing_support::TmuxPane pane(80, 25);
  // An empty first line: once the command has ended tmux adds a line of its own.
  std::string cmd = "echo; stty -g > '" + dir + "/stty.before'; cd '" + dir + "' && KOLTAN='" + dir + "' '" +
                    testing_support::DoorBinary() + "' 1; echo \"exit=$?\"; stty -g > '" + dir +
                    "/stty.after'; stty -a | tr '\\n' ' ' > '" + dir + "/stty.modes'";
  ASSERT_TRUE(pane.Start(cmd));
  ASSERT_TRUE(pane.WaitExit(20000)) << pane.Capture();
  std::string text = pane.Capture();
  ASSERT_NE(text.find("exit=0"), std::string::npos) << text;

  // The 22 lines stand one below the other, 79 columns each, in this order.
  std::vector<std::vector<Glyph>> rows;
  Pen pen;
  for (const std::string& r : Rows(pane.Capture(true))) rows.push_back(Glyphs(r, &pen));
  std::vector<std::string> expected = e2e::ExpectedScreenLines();
  size_t first = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (Plain(rows[i]) == ExpectedUtf8(expected[0])) {
      first = i;
      break;
    }
  }
  ASSERT_LT(first + expected.size(), rows.size() + 1) << text;
  std::vector<std::vector<Glyph>> lines;
  for (size_t k = 0; k < expected.size(); ++k) {
    lines.push_back(rows[first + k]);
    EXPECT_EQ(Plain(lines.back()), ExpectedUtf8(expected[k])) << "line " << k + 1;
    EXPECT_EQ(lines.back().size(), 79u) << "line " << k + 1;
  }

  // Colours: the frame blue, the column titles light grey on blue, rank grey,
  // handle cyan, location magenta, the total line's right half cyan on blue.
  const std::vector<Glyph>& row1 = lines[3];
  EXPECT_EQ(row1[0].fg, 34);                         // "|"
  EXPECT_EQ(row1[2].fg, 37);                         // "o"
  EXPECT_EQ(row1[6].fg, 36);                         // "B" of the handle
  EXPECT_EQ(row1[21].fg, 35);                        // "S" of the location
  EXPECT_EQ(row1[46].fg, 34);                        // ":"
  EXPECT_EQ(lines[1][5].bg, 44);                     // the title bar
  EXPECT_EQ(lines[1][5].fg, 37);
  EXPECT_EQ(lines[19][50].bg, 44);                   // "vELLOMAR"
  EXPECT_EQ(lines[19][50].fg, 36);
  EXPECT_EQ(lines[21][0].fg, 34);                    // the bottom corner

  // The terminal is back as it was.
  auto read = [&](const std::string& name) {
    std::ifstream f(dir + "/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(read("stty.before"), read("stty.after"));
  std::string modes = read("stty.modes");
  for (const char* m : {" icanon", " echo", " isig"}) EXPECT_NE(modes.find(m), std::string::npos) << modes;
}

// The demo BBS holds users whose handle and location carry colour codes
// (@X0EYellowBird of @X0CRed Location): on the sysop's terminal every row of the
// box is 79 columns with the right border in the last one, and the codes colour
// the texts.
TEST(DemoReportTerminalTest, ColouredHandlesKeepTheBox) {
  const std::string dir = e2e::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  testing_support::ProcessResult made = testing_support::RunProcess(
      {"/bin/bash", std::string(SOURCE_DIR) + "/demo/make-demo.sh", testing_support::BbsfileBinary(), dir}, {}, dir);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  testing_support::TmuxPane pane(80, 25);
  ASSERT_TRUE(pane.Start("cd '" + dir + "' && DOOR_DRIVE_C='" + dir + "' KOLTAN='C:\\KOLTAN' '" +
                         testing_support::DoorBinary() + "' 1; echo \"exit=$?\""));
  ASSERT_TRUE(pane.WaitExit(20000)) << pane.Capture();
  ASSERT_NE(pane.Capture().find("exit=0"), std::string::npos) << pane.Capture();

  Pen pen;
  std::vector<std::vector<Glyph>> box;
  for (const std::string& r : Rows(pane.Capture(true))) {
    std::vector<Glyph> row = Glyphs(r, &pen);
    const std::string plain = Plain(row);
    if (plain.rfind("|", 0) == 0 || plain.rfind("`", 0) == 0 || plain.rfind(".-", 0) == 0) box.push_back(row);
  }
  ASSERT_GE(box.size(), 21u) << pane.Capture();  // the top border may have scrolled off with the shell's line
  bool yellow_bird = false;
  for (const std::vector<Glyph>& row : box) {
    const std::string plain = Plain(row);
    EXPECT_EQ(row.size(), 79u) << plain;
    EXPECT_TRUE(plain.back() == '|' || plain.back() == '\'' || plain.back() == '.') << plain;
    if (plain.find("YellowBird") == std::string::npos) continue;
    yellow_bird = true;
    EXPECT_EQ(plain.substr(0, 47), "| 13. YellowBird     Red Location             :") << plain;
    EXPECT_EQ(row[6].fg % 60, 33) << "yellow";      // "Y" (33, or 93 bright)
    EXPECT_EQ(row[21].fg % 60, 31) << "light red";  // "R"
    EXPECT_EQ(row[78].fg, box[3][78].fg) << "the border in the frame's colour";
  }
  EXPECT_TRUE(yellow_bird) << pane.Capture();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

}  // namespace vellomar
