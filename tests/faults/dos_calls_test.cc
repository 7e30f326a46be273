// What the fault loop relies on in the DOS file layer: a rename that replaces a
// file in one step, a watcher that knows which file each operation is for, and
// text lines that reach the file in one write each, so that a failed write never
// leaves a part of a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"
#include "tests/faults/fault_loop.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using faults::Fault;
using faults::FaultWatcher;
using testing_support::ReadFile;
using testing_support::WriteFile;

class DosCallsTest : public testing_support::MachineTest {};

TEST_F(DosCallsTest, RenameReplacesInOneStep) {
  const struct {
    const char* what;
    bool target_exists;
    const char* to;  // the new name as the door writes it
    int result;
  } cases[] = {
      {"new name", false, "NODE.1", pc::kDosOk},
      {"replaces the old file", true, "NODE.1", pc::kDosOk},
      {"old file found without regard to case", true, "node.1", pc::kDosOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir);
    WriteFile(dir + "/NODE1.NEW", "new record");
    if (c.target_exists) WriteFile(dir + "/NODE.1", "old record");
    EXPECT_EQ(pc::DosRename(dir + "\\NODE1.NEW", dir + "\\" + c.to), c.result);
    EXPECT_EQ(ReadFile(dir + "/NODE.1"), "new record");
    EXPECT_FALSE(std::filesystem::exists(dir + "/NODE1.NEW"));
    // One entry: the old file was replaced, not joined by a second spelling.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  }
}

TEST_F(DosCallsTest, RenameFailures) {
  WriteFile(dir + "/NODE.1", "old record");
  std::filesystem::create_directories(dir + "/DIR");
  WriteFile(dir + "/A.NEW", "new");
  EXPECT_EQ(pc::DosRename(dir + "\\MISSING.NEW", dir + "\\NODE.1"), pc::kDosFileNotFound);
  EXPECT_EQ(pc::DosRename(dir + "\\A.NEW", dir + "\\NOWHERE\\NODE.1"), pc::kDosPathNotFound);
  EXPECT_EQ(pc::DosRename(dir + "\\A.NEW", dir + "\\DIR"), pc::kDosAccessDenied);
  {
    FaultWatcher watcher(1, Fault::kError);
    EXPECT_EQ(pc::DosRename(dir + "\\A.NEW", dir + "\\NODE.1"), pc::kDosAccessDenied);
    ASSERT_EQ(watcher.ops().size(), 1u);
    EXPECT_EQ(watcher.ops()[0].kind, pc::DosCall::kRename);
    EXPECT_EQ(watcher.ops()[0].path, dir + "\\A.NEW");
  }
  EXPECT_EQ(ReadFile(dir + "/NODE.1"), "old record");
}

// The watcher is told the path of the handle on every read, write and close.
TEST_F(DosCallsTest, WatcherKnowsEachOperationsFile) {
  WriteFile(dir + "/A.TXT", "alpha\n");
  FaultWatcher watcher(0, Fault::kError);
  pc::TextFile a, b;
  ASSERT_EQ(a.OpenRead(dir + "\\A.TXT"), pc::kDosOk);
  ASSERT_EQ(b.Create(dir + "\\B.TXT"), pc::kDosOk);
  std::string line;
  ASSERT_EQ(a.ReadLine(&line), pc::kDosOk);
  ASSERT_EQ(b.WriteLine("beta"), pc::kDosOk);
  a.Close();
  b.Close();
  std::vector<std::string> seen;
  for (const faults::Op& op : watcher.ops())
    seen.push_back(std::string(faults::KindName(op.kind)) + " " + op.path.substr(dir.size() + 1));
  EXPECT_EQ(seen, (std::vector<std::string>{"open A.TXT", "open B.TXT", "read A.TXT", "write B.TXT", "close A.TXT",
                                            "close B.TXT"}));
}

// A line and its CR LF go to the file in one write: a disk full leaves the file
// with the lines before it, whole, and nothing of the failed one.
TEST_F(DosCallsTest, ALineIsOneWrite) {
  {
    FaultWatcher watcher(3, Fault::kError);  // open, the first line, then the second fails
    pc::TextFile log;
    ASSERT_EQ(log.Create(dir + "\\LOG1.TXT"), pc::kDosOk);
    EXPECT_EQ(log.WriteLine("10:00:00  first"), pc::kDosOk);
    EXPECT_EQ(log.WriteLine("10:00:01  second"), pc::kDosDiskWrite);
    log.Close();
    ASSERT_EQ(watcher.ops().size(), 4u);
    EXPECT_EQ(watcher.ops()[1].size, 17u);
    EXPECT_EQ(watcher.ops()[2].size, 18u);
  }
  EXPECT_EQ(ReadFile(dir + "/LOG1.TXT"), "10:00:00  first\r\n");
}

}  // namespace

}  // namespace vellomar
