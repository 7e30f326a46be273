// Several programs (one a node, as on a BBS) sharing one file through the DOS
// layer at the same time: real processes, started together, on a real file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cpu/machine.h"
#include "platform/dos/dos.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr int kNodes = 4;
constexpr int kLinesEach = 500;
constexpr int kWaitMs = 60000;

class DosSharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::InstallMachine(nullptr);  // the nodes wait on the host's clock
    char tmpl[] = "/tmp/vellomar-shared-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Runs `node` in kNodes child processes, released together, and returns each
  // one's exit status (0: all went well; else the DOS error it met).
  std::vector<int> RunNodes(const std::function<int(int node)>& node) {
    int start[2];
    EXPECT_EQ(pipe(start), 0);
    std::vector<pid_t> pids;
    for (int n = 0; n < kNodes; ++n) {
      pid_t pid = fork();
      if (pid == 0) {
        alarm(60);  // a node that hangs ends, and the test fails, instead of hanging
        close(start[1]);
        char c;
        while (read(start[0], &c, 1) < 0) {
        }
        _exit(node(n));
      }
      EXPECT_GT(pid, 0);
      pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // the start: every node's read ends at once
    std::vector<int> codes;
    for (pid_t pid : pids) {
      int status = 0;
      EXPECT_EQ(waitpid(pid, &status, 0), pid);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return codes;
  }

  // The file's lines, which must be "node N line I" each once, every node's in
  // the order it added them, kLinesEach of each.
  void ExpectEveryLineOnce(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string line;
    std::map<int, int> next;  // node -> the line expected next
    int count = 0;
    while (std::getline(in, line)) {
      int node = -1, index = -1;
      char tail = 0;
      ASSERT_EQ(sscanf(line.c_str(), "node %d line %d%c", &node, &index, &tail), 3) << line;
      ASSERT_EQ(tail, '\r') << line;
      ASSERT_GE(node, 0);
      ASSERT_LT(node, kNodes);
      ASSERT_EQ(index, next[node]) << "node " << node << ": a line lost or twice";
      ++next[node];
      ++count;
    }
    EXPECT_EQ(count, kNodes * kLinesEach);
    for (int n = 0; n < kNodes; ++n) EXPECT_EQ(next[n], kLinesEach) << n;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string dir;
};

std::string Line(int node, int index) {
  return "node " + std::to_string(node) + " line " + std::to_string(index) + "\r\n";
}

// Every node adds its lines one update at a time to a wall none has created yet:
// the first update of each creates it at the same moment.
TEST_F(DosSharedFileTest, UpdatesFromEveryNodeAreAllKept) {
  const std::string wall = dir + "/ONELINER.DAT";
  std::vector<int> codes = RunNodes([&](int node) {
    for (int i = 0; i < kLinesEach; ++i) {
      int r = pc::DosUpdateFile(wall,
                                [&](std::string& bytes) {
                                  bytes += Line(node, i);
                                  return true;
                                },
                                kWaitMs);
      if (r != pc::kDosOk) return r;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  ExpectEveryLineOnce(ReadFile(wall));
  EXPECT_EQ(Names(), std::vector<std::string>{"ONELINER.DAT"});
}

// Many walls created by every node at once: each is created by exactly one, and
// the others open what it created (no create lost, no line written over).
TEST_F(DosSharedFileTest, FirstCreateByEveryNodeAtOnce) {
  constexpr int kWalls = 50;
  std::vector<int> codes = RunNodes([&](int node) {
    for (int w = 0; w < kWalls; ++w) {
      int r = pc::DosUpdateFile(dir + "/WALL" + std::to_string(w),
                                [&](std::string& bytes) {
                                  bytes += Line(node, 0);
                                  return true;
                                },
                                kWaitMs);
      if (r != pc::kDosOk) return r;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  for (int w = 0; w < kWalls; ++w) {
    SCOPED_TRACE(w);
    std::istringstream in(ReadFile(dir + "/WALL" + std::to_string(w)));
    std::set<std::string> lines;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
      lines.insert(line);
      ++count;
    }
    EXPECT_EQ(count, kNodes);
    EXPECT_EQ(lines.size(), static_cast<size_t>(kNodes));
  }
  EXPECT_EQ(Names().size(), static_cast<size_t>(kWalls));
}

// Exclusive create alone: of the nodes creating each name, exactly one succeeds
// (each node lists the names it created in a file of its own).
TEST_F(DosSharedFileTest, CreateNewHasOneWinner) {
  constexpr int kFiles = 200;
  std::filesystem::create_directory(dir + "/made");
  std::vector<int> codes = RunNodes([&](int node) {
    std::string won;
    for (int f = 0; f < kFiles; ++f) {
      pc::DosHandle h;
      int r = pc::DosCreateNew(dir + "/made/F" + std::to_string(f), &h);
      if (r == pc::kDosFileExists) continue;
      if (r != pc::kDosOk) return r;
      won += std::to_string(f) + "\n";
      if (int c = pc::DosClose(h); c != pc::kDosOk) return c;
    }
    WriteFile(dir + "/won" + std::to_string(node), won);
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  std::map<int, int> winners;
  for (int n = 0; n < kNodes; ++n) {
    std::istringstream in(ReadFile(dir + "/won" + std::to_string(n)));
    int f;
    while (in >> f) ++winners[f];
  }
  EXPECT_EQ(winners.size(), static_cast<size_t>(kFiles));
  for (const auto& [f, count] : winners) EXPECT_EQ(count, 1) << "F" << f;
}

// Appends under a lock of the whole file: each line goes out in two writes, and
// the lock keeps every other node's line from landing between them.
TEST_F(DosSharedFileTest, LockedAppendsStayWhole) {
  const std::string log = dir + "/NODES.LOG";
  WriteFile(log, "");
  std::vector<int> codes = RunNodes([&](int node) {
    pc::DosHandle h;
    if (int r = pc::DosOpen(log, pc::DosOpenMode::kAppend, &h); r != pc::kDosOk) return r;
    for (int i = 0; i < kLinesEach; ++i) {
      const std::string line = Line(node, i);
      const size_t half = line.size() / 2;
      if (int r = pc::DosLockWait(h, 0, pc::kDosToEnd, kWaitMs); r != pc::kDosOk) return r;
      if (int r = pc::DosWrite(h, line.data(), half); r != pc::kDosOk) return r;
      if (int r = pc::DosWrite(h, line.data() + half, line.size() - half); r != pc::kDosOk) return r;
      if (int r = pc::DosUnlock(h, 0, pc::kDosToEnd); r != pc::kDosOk) return r;
    }
    return pc::DosClose(h);
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  ExpectEveryLineOnce(ReadFile(log));
}

}  // namespace

}  // namespace vellomar
