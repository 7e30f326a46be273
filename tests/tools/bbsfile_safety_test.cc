// bbsfile keeps the BBS's files safe, run as the built program in a temporary
// directory: a write keeps the file's owner and group, writers at once lose no
// change, what is no regular file or is read-only is refused unless forced, JSON
// nested too deep is refused, `null` users stay as they are, a read of a file of
// the wrong size warns, and the messages count right.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr int kTimeoutMs = 10000;

class BbsfileSafetyTest : public testing_support::MachineTest {
 protected:
  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {testing_support::BbsfileBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProcess(argv, {}, dir, input, kTimeoutMs);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // A string table of 200 empty entries.
  void MakeStringTable(const std::string& name) {
    ProcessResult r = Tool({"write", "--replace", "strings", "-", Path(name)}, "{}");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
};

// Run as root, a write hands the new file to the old one's owner and group, with
// the old one's mode.
TEST_F(BbsfileSafetyTest, AWriteKeepsTheOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  MakeStringTable("STRS1.1");
  const uid_t uid = 65534;
  const gid_t gid = 65533;
  ASSERT_EQ(chown(Path("STRS1.1").c_str(), uid, gid), 0);
  ASSERT_EQ(chmod(Path("STRS1.1").c_str(), 0640), 0);
  ProcessResult r = Tool({"write", "strings", "-", Path("STRS1.1")}, R"({"71": "Press a key"})");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(stat(Path("STRS1.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(Path("STRS1.1")).substr(70 * 256, 12), "\x0B" "Press a key");
}

// Forty writers at once, each setting its own entry of one string table: every
// one of the forty changes is in the file afterwards.
TEST_F(BbsfileSafetyTest, WritersAtOnceLoseNoChange) {
  MakeStringTable("STRS1.1");
  constexpr int kWriters = 40;
  for (int n = 1; n <= kWriters; ++n)
    WriteFile(Path("in" + std::to_string(n) + ".json"),
              Json{{std::to_string(n), "entry " + std::to_string(n)}}.dump());
  std::vector<pid_t> writers;
  for (int n = 1; n <= kWriters; ++n) {
    const std::string json = Path("in" + std::to_string(n) + ".json"), table = Path("STRS1.1");
    const std::string tool = testing_support::BbsfileBinary();
    pid_t pid = fork();
    if (pid == 0) {
      execl(tool.c_str(), tool.c_str(), "write", "strings", json.c_str(), table.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ProcessResult r = Tool({"read", "strings", Path("STRS1.1")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json table = Json::parse(r.out);
  int kept = 0;
  for (int n = 1; n <= kWriters; ++n) kept += table.value(std::to_string(n), "") == "entry " + std::to_string(n);
  EXPECT_EQ(kept, kWriters) << r.out;
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0);
}

// A FIFO, a device or a read-only file as the target is refused with a message and
// left as it was; --force writes all the same (a FIFO becomes the file).
TEST_F(BbsfileSafetyTest, WhatIsNoRegularFileOrIsReadOnlyIsRefusedUnlessForced) {
  ASSERT_EQ(mkfifo(Path("NODE.1").c_str(), 0600), 0);
  ProcessResult r = Tool({"write", "node", "-", Path("NODE.1")}, R"({"Activity": 0})");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("NODE.1: is a FIFO, not a regular file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  struct stat st {};
  ASSERT_EQ(lstat(Path("NODE.1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  r = Tool({"write", "--force", "node", "-", Path("NODE.1")}, R"({"Activity": 0})");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(lstat(Path("NODE.1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // A FIFO behind a symbolic link is no regular file either; nor, where this runs
  // as root, a device node (made here, in the temporary directory: the host's own
  // devices are never a target of a test).
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(Path("fifo"), Path("CONFIG.1"));
  r = Tool({"write", "config", "-", Path("CONFIG.1")}, R"({"ComPort": 2})");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("CONFIG.1: is a FIFO, not a regular file"), std::string::npos) << r.err;
  ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (geteuid() == 0 && mknod(Path("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    r = Tool({"write", "config", "-", Path("device")}, R"({"ComPort": 2})");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("device: is a character device, not a regular file"), std::string::npos) << r.err;
    ASSERT_EQ(lstat(Path("device").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  MakeStringTable("STRS1.1");
  const std::string before = ReadFile(Path("STRS1.1"));
  ASSERT_EQ(chmod(Path("STRS1.1").c_str(), 0444), 0);
  r = Tool({"write", "strings", "-", Path("STRS1.1")}, R"({"1": "x"})");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("STRS1.1: is read-only"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(Path("STRS1.1")) == before);
  r = Tool({"write", "--force", "strings", "-", Path("STRS1.1")}, R"({"1": "x"})");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("STRS1.1")).substr(0, 2), "\x01x");
  ASSERT_EQ(stat(Path("STRS1.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);  // still read-only

  // The flag is in the help.
  EXPECT_NE(Tool({"--help"}).out.find("--force"), std::string::npos);
}

// `read` refuses what is no regular file as `write` does, at once (a FIFO would
// wait for a writer without end); a file on a read-only file system is said to be
// there, and --force, which cannot help, is not offered.
TEST_F(BbsfileSafetyTest, ReadRefusesAFifoAndWriteTellsAReadOnlyFileSystem) {
  ASSERT_EQ(mkfifo(Path("CONFIG.1").c_str(), 0600), 0);
  ProcessResult r = Tool({"read", "config", Path("CONFIG.1"), "-"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("CONFIG.1: is a FIFO, not a regular file; nothing read"), std::string::npos) << r.err;
  r = Tool({"read", "users", Path("CONFIG.1"), "-"});
  EXPECT_EQ(r.exit_code, 1) << r.err;

  if (testing_support::RunProcess({"/usr/bin/unshare", "-rm", "/bin/true"}, {}, dir).exit_code != 0)
    GTEST_SKIP() << "no mount namespace for the test";
  MakeStringTable("STRS1.1");
  std::filesystem::create_directory(Path("ro"));
  std::filesystem::copy_file(Path("STRS1.1"), Path("ro/STRS1.1"));
  const std::string before = ReadFile(Path("ro/STRS1.1"));
  for (const char* force : {"", "--force"}) {
    SCOPED_TRACE(force);
    std::string command = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$0\" write ";
    command += force;
    command += " strings - \"$1/STRS1.1\"";
    r = testing_support::RunProcess(
        {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", command, testing_support::BbsfileBinary(), Path("ro")}, {}, dir,
        R"({"1": "x"})", kTimeoutMs);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("STRS1.1: is on a file system mounted read-only; nothing written"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(Path("ro/STRS1.1")) == before);
  }
}

// JSON nested past any depth a BBS file needs is refused with exit code 2, for
// every kind, and nothing is written.
TEST_F(BbsfileSafetyTest, DeeplyNestedJsonIsRefused) {
  for (const char* kind : {"users", "config", "strings"}) {
    for (size_t depth : {size_t{101}, size_t{70000}}) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(depth));
      const std::string json = std::string(depth, '[') + std::string(depth, ']');
      ProcessResult r = Tool({"write", kind, "-", Path("OUT.DAT")}, json);
      EXPECT_EQ(r.exit_code, 2) << r.err;
      EXPECT_NE(r.err.find("nested deeper than 100 levels"), std::string::npos) << r.err.substr(0, 300);
      EXPECT_FALSE(std::filesystem::exists(Path("OUT.DAT")));
    }
  }
  // Brackets inside texts are no nesting.
  ProcessResult r = Tool({"write", "strings", "-", Path("OUT.DAT")}, Json{{"1", std::string(200, '[')}}.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// `null` in the users array leaves that user as the file has it; in a new file
// it is a record of zeros, as an empty object is.
TEST_F(BbsfileSafetyTest, NullUsersAreLeftAlone) {
  ProcessResult r = Tool({"write", "users", "-", Path("USERS.DAT")},
                         R"([{"Handle": "One"}, {"Handle": "Two"}, {"Handle": "Three"}])");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = Tool({"write", "users", "-", Path("USERS.DAT")}, R"([null, {"Handle": "Second"}, null])");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string users = ReadFile(Path("USERS.DAT"));
  ASSERT_EQ(users.size(), 3000u);
  EXPECT_EQ(users.substr(0, 4), "\x03One");
  EXPECT_EQ(users.substr(1000, 7), "\x06Second");
  EXPECT_EQ(users.substr(2000, 6), "\x05Three");

  r = Tool({"write", "users", "-", Path("NEW.DAT")}, R"([null, {"Handle": "B"}, null])");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ReadFile(Path("NEW.DAT")) == std::string(1000, '\0') + "\x01" "B" + std::string(998, '\0') +
                                               std::string(1000, '\0'));
}

// A file whose size does not fit its kind is read with a warning on standard
// error; one that fits gives none.
TEST_F(BbsfileSafetyTest, ReadingAFileOfTheWrongSizeWarns) {
  const struct {
    const char* kind;
    size_t size;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"config", 10000, nullptr},
      {"config", 10017, "warning: " },
      {"node", 1000, "warning: "},
      {"users", 3000, nullptr},
      {"users", 3500, "warning: "},
      {"strings", 200 * 256, nullptr},
      {"strings", 199 * 256, "warning: "},
      {"strings", 200 * 256 + 7, "warning: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
    WriteFile(Path("FILE"), std::string(c.size, '\0'));
    ProcessResult r = Tool({"read", c.kind, Path("FILE")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (c.warning == nullptr) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(std::string("bbsfile: ") + c.warning), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(std::to_string(c.size) + " bytes"), std::string::npos) << r.err;
    }
  }
}

// A wrong number of arguments is told in the right number.
TEST_F(BbsfileSafetyTest, ArgumentCountsAgreeInNumber) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"check"}, "check takes 1 argument\n"},
      {{"fields"}, "fields takes 1 argument\n"},
      {{"write", "node"}, "write takes 3 arguments\n"},
      {{"read", "node"}, "read takes 2 or 3 arguments\n"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace

}  // namespace vellomar
