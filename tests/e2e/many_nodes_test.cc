// Twenty nodes of one BBS at once, each door on its own TCP caller, while the BBS
// rewrites USERS.DAT record by record (tests/support/many_nodes.h; the benchmark runs the
// same with 225 nodes). Every caller's report shows each ranked user as one
// version of its record, and every node has its own capture of its own report.
#include "tests/support/many_nodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/door_process.h"

namespace vellomar {

namespace {

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

class ManyNodesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    for (const std::string& d : dirs_) std::filesystem::remove_all(d, ec);
  }
  std::string NewDir() {
    dirs_.push_back(e2e::MakeTempDir());
    return dirs_.back();
  }

 private:
  std::vector<std::string> dirs_;
};

// A door that took a ranked record in two reads, across a rewrite, shows it with
// fields of two versions; each scene gives the rewrites other moments of the
// doors' runs.
TEST_F(ManyNodesTest, TwentyDoorsReportWholeRecordsWhileTheBbsRewritesTheUserFile) {
  constexpr int kNodes = 20;
  for (int scene = 1; scene <= 4; ++scene) {
    SCOPED_TRACE(testing::Message() << "scene " << scene);
    const std::string dir = NewDir();
    ASSERT_FALSE(dir.empty());
    many_nodes::RunResult r = many_nodes::Run(testing_support::DoorBinary(), dir, kNodes, 20);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.nodes.size(), static_cast<size_t>(kNodes));
    EXPECT_GE(r.rounds, 1);
    for (const many_nodes::NodeResult& n : r.nodes) {
      std::vector<std::string> problems = many_nodes::CheckNode(dir, n);
      EXPECT_TRUE(problems.empty()) << "node " << n.node << ":\n" << Join(problems);
    }
  }
}

// The check finds a row mixed from two versions, a row of the wrong user and a
// report cut short; a report as the door writes it passes.
TEST_F(ManyNodesTest, TheReportCheckFindsMixedRows) {
  const std::string dir = NewDir();
  many_nodes::RunResult r = many_nodes::Run(testing_support::DoorBinary(), dir, 1, 20);
  ASSERT_EQ(r.nodes.size(), 1u);
  const std::vector<std::string> report = many_nodes::PlainLines(r.nodes[0].received, "\n\r");
  ASSERT_EQ(many_nodes::CheckReport(report), std::vector<std::string>{}) << Join(report);

  struct Case {
    const char* what;
    size_t line;       // a ranking row (3 is place 1)
    size_t at, size;   // the columns replaced
    std::string with;
    size_t problems;  // a row of the wrong user also disagrees with its own fields
  };
  const std::vector<int> ranked = many_nodes::RankedRecords();
  const int version = std::stoi(report[3].substr(12, 5));
  char bytes[16];
  std::snprintf(bytes, sizeof bytes, "%d", many_nodes::RankedUpBytes(ranked[0], version + 1));
  std::string dotted = bytes;  // 1xxxxxxxxx as 1.xxx.xxx.xxx
  dotted = dotted.substr(0, 1) + "." + dotted.substr(1, 3) + "." + dotted.substr(4, 3) + "." + dotted.substr(7, 3);
  const Case cases[] = {
      {"upload bytes of the next version", 3, 48, 13, dotted, 1},
      {"files of another version", 4, 63, 6, "999999", 1},
      {"location of another record", 5, 21, 11, many_nodes::VersionText(ranked[2] + 1, version), 1},
      {"handle of another record", 6, 6, 11, many_nodes::VersionText(7, version), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> changed = report;
    changed[c.line].replace(c.at, c.size, c.with);
    EXPECT_EQ(many_nodes::CheckReport(changed).size(), c.problems) << changed[c.line];
  }
  std::vector<std::string> cut(report.begin(), report.begin() + 10);
  EXPECT_FALSE(many_nodes::CheckReport(cut).empty());
}

}  // namespace

}  // namespace vellomar
