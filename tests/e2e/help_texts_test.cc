// The programs' own help, as a sysop reads it: `vellomar --help` names every
// setting and value of the settings' table in doc/settings.md, `sampledoor --help` its exit
// codes, and `vellomar-console` answers --help on standard output and --version.
#include <fstream>
#include <regex>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

// The rows of the table of settings in doc/settings.md ("Settings of the emulated PC").
std::vector<std::string> DocumentedSettingsRows() {
  std::ifstream in(std::string(SOURCE_DIR) + "/doc/settings.md");
  std::vector<std::string> rows;
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    if (line.rfind("Settings of the emulated PC", 0) == 0) in_section = true;
    if (!in_section) continue;
    if (line.rfind("| `", 0) == 0) rows.push_back(line);
    if (!rows.empty() && line.empty()) break;  // the table's end
  }
  return rows;
}

// What the help must name for one row: the settings of its first column (a range
// `A` … `B` as A..B) and every value or option of its second written in
// backquotes without blanks (`socket:PATH`, `,utf8`, `,timeout=SECONDS`).
std::vector<std::string> Names(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  std::vector<std::string> names;
  if (cells.size() < 2) return names;
  static const std::regex kRange("`([^`]+)` … `([^`]+)`");
  static const std::regex kQuoted("`([^` ]+)`");
  std::string settings = std::regex_replace(cells[0], kRange, "`$1..$2`");
  for (const std::string& part : {settings, cells[1]}) {
    for (std::sregex_iterator it(part.begin(), part.end(), kQuoted), end; it != end; ++it) names.push_back((*it)[1]);
  }
  return names;
}

ProcessResult RunAlone(const std::vector<std::string>& argv) { return RunProcess(argv, {}, "/tmp"); }

TEST(HelpTextsTest, TheDoorsHelpNamesEverySettingOfTheDocuments) {
  const std::vector<std::string> rows = DocumentedSettingsRows();
  ASSERT_GE(rows.size(), 6u) << "the settings' table of doc/settings.md not found";
  ProcessResult help = RunAlone({VELLOMAR_BINARY, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  size_t checked = 0;
  for (const std::string& row : rows) {
    for (const std::string& name : Names(row)) {
      EXPECT_NE(help.out.find(name), std::string::npos) << "vellomar --help does not name " << name << "\n"
                                                        << help.out;
      ++checked;
    }
  }
  // The table's own names and a few that must never go missing from it.
  EXPECT_GE(checked, 20u);
  for (const char* name : {"socket:PATH", ",utf8", ",timeout=SECONDS", "DOOR_CLOCK_RATE", "DOOR_DROP", "KOLTAN"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name << "\n" << help.out;
}

TEST(HelpTextsTest, TheSampleDoorsHelpGivesItsExitCodes) {
  ProcessResult help = RunAlone({SAMPLEDOOR_BINARY, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Each code on a line of its own, with what ends with it.
  for (const char* line : {"\n  0    the caller went back to the BBS", "\n  1    a failed start-up",
                           "\n  100  the sysop left with the exit key", "\n  N    the DOS error number"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
  }
  EXPECT_NE(help.out.find("Lost carrier"), std::string::npos) << help.out;
}

TEST(HelpTextsTest, TheConsoleAnswersHelpOnStandardOutputAndItsVersion) {
  ProcessResult help = RunAlone({VELLOMAR_CONSOLE_BINARY, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("usage: vellomar-console SOCKET"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Exit codes:"), std::string::npos) << help.out;
  ProcessResult version = RunAlone({VELLOMAR_CONSOLE_BINARY, "--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, "vellomar-console 1.0\n");
  EXPECT_EQ(version.err, "");
  // A wrong command line is told on standard error, with exit code 1.
  ProcessResult wrong = RunAlone({VELLOMAR_CONSOLE_BINARY});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("usage: vellomar-console"), std::string::npos) << wrong.err;
}

}  // namespace

}  // namespace vellomar
