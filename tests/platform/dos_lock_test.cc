// Region locks, exclusive create, delete and the shared-file update of the DOS
// layer, within one program: two handles stand for two nodes (the host keeps
// them apart as it keeps programs apart). Between real programs:
// dos_shared_file_test.cc.
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;
using testing_support::ReadFile;
using testing_support::WriteFile;

class DosLockTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    path = dir + "/WALL.DAT";
    WriteFile(path, "one\r\n");
  }
  void TearDown() override {
    pc::SetDosCallWatcher(nullptr);
    MachineTest::TearDown();
  }
  pc::DosHandle Open(pc::DosOpenMode mode = pc::DosOpenMode::kReadWrite) {
    pc::DosHandle h = pc::kNoHandle;
    EXPECT_EQ(pc::DosOpen(path, mode, &h), pc::kDosOk);
    return h;
  }
  // The names in the temporary directory.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;
};

TEST_F(DosLockTest, ErrorTexts) {
  EXPECT_STREQ(pc::DosErrorText(pc::kDosLockViolation), "lock violation");
  EXPECT_STREQ(pc::DosErrorText(pc::kDosFileExists), "file exists");
  EXPECT_EQ(pc::kDosLockViolation, 33);
  EXPECT_EQ(pc::kDosFileExists, 80);
}

// A region one handle holds, and what another handle of the same file gets.
TEST_F(DosLockTest, ConflictingRegions) {
  constexpr uint64_t kEnd = pc::kDosToEnd;
  struct Case {
    const char* what;
    uint64_t held_offset, held_length;
    bool held_shared;
    uint64_t offset, length;
    bool shared;
    int want;
  } cases[] = {
      {"overlapping", 0, 10, false, 5, 10, false, pc::kDosLockViolation},
      {"inside", 0, 10, false, 3, 1, false, pc::kDosLockViolation},
      {"adjacent", 0, 10, false, 10, 10, false, pc::kDosOk},
      {"before", 10, 10, false, 0, 10, false, pc::kDosOk},
      {"far beyond the end, apart", 1000000, 10, false, 0, 1000000, false, pc::kDosOk},
      {"to the end covers beyond the end", 4, kEnd, false, 1u << 30, 1, false, pc::kDosLockViolation},
      {"to the end, before it", 4, kEnd, false, 0, 4, false, pc::kDosOk},
      {"shared and shared", 0, 10, true, 5, 10, true, pc::kDosOk},
      {"shared, then exclusive", 0, 10, true, 5, 10, false, pc::kDosLockViolation},
      {"exclusive, then shared", 0, 10, false, 5, 10, true, pc::kDosLockViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::DosHandle a = Open(), b = Open();
    ASSERT_EQ(c.held_shared ? pc::DosLockShared(a, c.held_offset, c.held_length)
                            : pc::DosLock(a, c.held_offset, c.held_length),
              pc::kDosOk);
    EXPECT_EQ(c.shared ? pc::DosLockShared(b, c.offset, c.length) : pc::DosLock(b, c.offset, c.length), c.want);
    EXPECT_EQ(pc::DosClose(a), pc::kDosOk);
    EXPECT_EQ(pc::DosClose(b), pc::kDosOk);
  }
}

// As on DOS: an unlock names exactly a region the handle locked, and a handle's
// regions never overlap; an unlocked region is free for another handle.
TEST_F(DosLockTest, UnlockNamesTheRegionLocked) {
  pc::DosHandle a = Open(), b = Open();
  EXPECT_EQ(pc::DosUnlock(a, 0, 10), pc::kDosLockViolation);
  ASSERT_EQ(pc::DosLock(a, 0, 10), pc::kDosOk);
  EXPECT_EQ(pc::DosLock(a, 5, 10), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosLock(a, 20, 5), pc::kDosOk);
  EXPECT_EQ(pc::DosUnlock(a, 0, 5), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosUnlock(a, 0, 11), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosUnlock(b, 0, 10), pc::kDosLockViolation);  // b holds nothing
  EXPECT_EQ(pc::DosLock(b, 0, 1), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosUnlock(a, 0, 10), pc::kDosOk);
  EXPECT_EQ(pc::DosUnlock(a, 0, 10), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosLock(b, 0, 10), pc::kDosOk);
  EXPECT_EQ(pc::DosLock(b, 20, 1), pc::kDosLockViolation);  // a still holds 20..24
  EXPECT_EQ(pc::DosUnlock(a, 20, 5), pc::kDosOk);
  EXPECT_EQ(pc::DosLock(b, 20, 1), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(a), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(b), pc::kDosOk);
}

TEST_F(DosLockTest, RegionsAndHandlesRefused) {
  pc::DosHandle rw = Open(), ro = Open(pc::DosOpenMode::kRead), wo = Open(pc::DosOpenMode::kAppend);
  const struct {
    const char* what;
    int got, want;
  } cases[] = {
      {"zero length", pc::DosLock(rw, 0, 0), pc::kDosAccessDenied},
      {"zero length unlock", pc::DosUnlock(rw, 0, 0), pc::kDosAccessDenied},
      {"beyond 2^63", pc::DosLock(rw, uint64_t{1} << 63, 1), pc::kDosAccessDenied},
      {"ending beyond 2^63", pc::DosLock(rw, 1, INT64_MAX), pc::kDosAccessDenied},
      {"exclusive on a read-only handle", pc::DosLock(ro, 0, 1), pc::kDosAccessDenied},
      {"shared on a read-only handle", pc::DosLockShared(ro, 0, 1), pc::kDosOk},
      {"shared on a write-only handle", pc::DosLockShared(wo, 10, 1), pc::kDosAccessDenied},
      {"exclusive on a write-only handle", pc::DosLock(wo, 10, 1), pc::kDosOk},
      {"no handle", pc::DosLock(pc::kNoHandle, 0, 1), pc::kDosFileNotOpen},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  for (pc::DosHandle h : {rw, ro, wo}) EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
}

// The locks are the handle's: closing it releases them, closing another handle
// of the same file in the same program does not.
TEST_F(DosLockTest, CloseReleasesOnlyTheHandlesOwnLocks) {
  pc::DosHandle a = Open(), b = Open();
  ASSERT_EQ(pc::DosLock(a, 0, pc::kDosToEnd), pc::kDosOk);
  pc::DosHandle reader = Open(pc::DosOpenMode::kRead);
  char byte;
  size_t got = 0;
  EXPECT_EQ(pc::DosRead(reader, &byte, 1, &got), pc::kDosOk);  // locks keep out locks only
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(pc::DosClose(reader), pc::kDosOk);
  EXPECT_EQ(pc::DosLock(b, 0, 1), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosClose(a), pc::kDosOk);
  EXPECT_EQ(pc::DosLock(b, 0, 1), pc::kDosOk);
  // A handle that reuses the closed one's number starts with no locks.
  pc::DosHandle c = Open();
  EXPECT_EQ(pc::DosUnlock(c, 0, pc::kDosToEnd), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosClose(b), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(c), pc::kDosOk);
}

// A waiting lock counts the PC's clock: the virtual clock of a test moves through
// the machine's idle passes, a few milliseconds a try.
TEST_F(DosLockTest, WaitTimesOutOnThePcClock) {
  pc::DosHandle a = Open(), b = Open();
  ASSERT_EQ(pc::DosLock(a, 0, 100), pc::kDosOk);
  int tries = 0;
  pc::SetDosCallWatcher([&](pc::DosCall* call) {
    if (call->kind == pc::DosCall::kLock && call->handle == b) ++tries;
    return int{pc::kDosOk};
  });
  uint64_t start = clock->Millis();
  EXPECT_EQ(pc::DosLockWait(b, 50, 10, 5000), pc::kDosLockViolation);
  EXPECT_EQ(clock->Millis() - start, 5000u);
  EXPECT_GT(tries, 300);  // pauses of 1, 2, 4, 8, then 16 ms
  EXPECT_LT(tries, 330);
  tries = 0;
  start = clock->Millis();
  EXPECT_EQ(pc::DosLockWait(b, 50, 10, 0), pc::kDosLockViolation);
  EXPECT_EQ(pc::DosLockSharedWait(b, 50, 10, -1), pc::kDosLockViolation);
  EXPECT_EQ(clock->Millis(), start);
  EXPECT_EQ(tries, 2);
  // Free elsewhere: at once.
  EXPECT_EQ(pc::DosLockWait(b, 100, 10, 5000), pc::kDosOk);
  EXPECT_EQ(clock->Millis(), start);
  EXPECT_EQ(pc::DosClose(a), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(b), pc::kDosOk);
}

// The holder lets go in the middle of the wait: the waiter has the lock within
// a pause of that moment.
TEST_F(DosLockTest, WaitEndsWhenTheHolderLetsGo) {
  pc::DosHandle a = Open(), b = Open();
  ASSERT_EQ(pc::DosLock(a, 0, pc::kDosToEnd), pc::kDosOk);
  const uint64_t start = clock->Millis();
  pc::SetDosCallWatcher([&](pc::DosCall* call) {
    if (call->kind == pc::DosCall::kLock && a != pc::kNoHandle && clock->Millis() - start >= 2000) {
      pc::DosClose(a);
      a = pc::kNoHandle;
    }
    return int{pc::kDosOk};
  });
  EXPECT_EQ(pc::DosLockWait(b, 0, 1, 60000), pc::kDosOk);
  EXPECT_EQ(a, pc::kNoHandle);
  EXPECT_GE(clock->Millis() - start, 2000u);
  EXPECT_LE(clock->Millis() - start, 2016u);
  EXPECT_EQ(pc::DosClose(b), pc::kDosOk);
}

TEST_F(DosLockTest, CreateNewIsExclusive) {
  std::filesystem::create_directory(dir + "/Sub");
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  pc::DosHandle h = pc::kNoHandle;
  ASSERT_EQ(pc::DosCreateNew("C:\\SUB\\NEW.DAT", &h), pc::kDosOk);
  EXPECT_EQ(pc::DosWrite(h, "ab", 2), pc::kDosOk);
  EXPECT_EQ(pc::DosLock(h, 0, 2), pc::kDosOk);  // reads and writes: locks either way
  EXPECT_EQ(pc::DosUnlock(h, 0, 2), pc::kDosOk);
  EXPECT_EQ(pc::DosLockShared(h, 0, 2), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir + "/Sub/NEW.DAT"), "ab");
  std::filesystem::create_symlink(dir + "/Sub/elsewhere", dir + "/Sub/link");
  const struct {
    const char* path;
    int want;
  } cases[] = {
      {"C:\\SUB\\NEW.DAT", pc::kDosFileExists},
      {"c:\\sub\\new.dat", pc::kDosFileExists},
      {"C:\\SUB\\LINK", pc::kDosFileExists},  // even a link to nothing
      {"C:\\SUB", pc::kDosAccessDenied},
      {"C:\\NOWHERE\\NEW.DAT", pc::kDosPathNotFound},
      {"D:\\NEW.DAT", pc::kDosPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pc::DosCreateNew(c.path, &h), c.want);
    EXPECT_EQ(h, pc::kNoHandle);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/Sub/elsewhere"));
  EXPECT_EQ(ReadFile(dir + "/Sub/NEW.DAT"), "ab");
  unsetenv("DOOR_DRIVE_C");
}

TEST_F(DosLockTest, DeleteErrors) {
  WriteFile(dir + "/Data/Gone.Dat", "x");
  WriteFile(dir + "/Data/ReadOnly.Dat", "x");
  chmod((dir + "/Data/ReadOnly.Dat").c_str(), 0444);
  std::filesystem::create_directory(dir + "/Data/Dir");
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  const struct {
    const char* path;
    int want;
  } cases[] = {
      {"C:\\DATA\\GONE.DAT", pc::kDosOk},
      {"C:\\DATA\\GONE.DAT", pc::kDosFileNotFound},
      {"C:\\NODATA\\GONE.DAT", pc::kDosPathNotFound},
      {"C:\\DATA\\DIR", pc::kDosAccessDenied},
      {"C:\\DATA\\READONLY.DAT", pc::kDosAccessDenied},
      {"D:\\GONE.DAT", pc::kDosPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::DosDelete(c.path), c.want) << c.path;
  EXPECT_FALSE(std::filesystem::exists(dir + "/Data/Gone.Dat"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/Data/Dir"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/Data/ReadOnly.Dat"));
  unsetenv("DOOR_DRIVE_C");
}

TEST_F(DosLockTest, UpdateFileRewritesAndCreates) {
  auto add = [](const std::string& line) {
    return [line](std::string& bytes) {
      bytes += line;
      return true;
    };
  };
  EXPECT_EQ(pc::DosUpdateFile(path, add("two\r\n"), 1000), pc::kDosOk);
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
  EXPECT_EQ(pc::DosUpdateFile(dir + "/new.dat", add("first\r\n"), 1000), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir + "/new.dat"), "first\r\n");
  EXPECT_EQ(pc::DosUpdateFile(path, [](std::string& bytes) { bytes.clear(); return false; }, 1000), pc::kDosOk);
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"WALL.DAT", "new.dat"}));
  // The new version keeps the old one's permissions; what a crash left beside
  // the file is replaced.
  chmod(path.c_str(), 0640);
  WriteFile(path + ".$$$", "left by a crash");
  EXPECT_EQ(pc::DosUpdateFile(path, add("three\r\n"), 1000), pc::kDosOk);
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\nthree\r\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"WALL.DAT", "new.dat"}));
  EXPECT_EQ(pc::DosUpdateFile(dir + "/nodir/new.dat", add("x"), 1000), pc::kDosPathNotFound);
}

// A wall that is a link to a file shared from elsewhere stays a link: the file
// it points to is replaced, beside itself.
TEST_F(DosLockTest, UpdateFileThroughALinkKeepsTheLink) {
  WriteFile(dir + "/shared/WALL.DAT", "one\r\n");
  std::filesystem::create_directory(dir + "/node1");
  std::filesystem::create_symlink("../shared/WALL.DAT", dir + "/node1/WALL.DAT");
  EXPECT_EQ(pc::DosUpdateFile(dir + "/node1/wall.dat",
                              [](std::string& bytes) {
                                bytes += "two\r\n";
                                return true;
                              },
                              1000),
            pc::kDosOk);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/node1/WALL.DAT"));
  EXPECT_EQ(ReadFile(dir + "/shared/WALL.DAT"), "one\r\ntwo\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/shared"), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/node1"), {}), 1);
}

// A step that fails leaves the file as it was and nothing beside it; the error is
// the failing call's.
TEST_F(DosLockTest, UpdateFileFailureLeavesNoFileBeside) {
  const struct {
    pc::DosCall::Kind kind;
    bool beside;  // the call on the file beside, not the file itself
    int error;
  } cases[] = {
      {pc::DosCall::kOpen, false, pc::kDosAccessDenied},
      {pc::DosCall::kRead, false, pc::kDosReadPastEnd},
      {pc::DosCall::kCreateNew, true, pc::kDosAccessDenied},
      {pc::DosCall::kWrite, true, pc::kDosDiskWrite},
      {pc::DosCall::kCommit, true, pc::kDosDiskWrite},
      {pc::DosCall::kClose, true, pc::kDosDiskWrite},
      {pc::DosCall::kRename, true, pc::kDosAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    bool failed = false;
    pc::SetDosCallWatcher([&](pc::DosCall* call) {
      const bool on_beside = call->path.size() > 4 && call->path.compare(call->path.size() - 4, 4, ".$$$") == 0;
      if (call->kind != c.kind || on_beside != c.beside || failed) return int{pc::kDosOk};
      failed = true;
      return c.error;
    });
    EXPECT_EQ(pc::DosUpdateFile(path, [](std::string& bytes) { bytes = "lost"; return true; }, 1000), c.error);
    pc::SetDosCallWatcher(nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadFile(path), "one\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"WALL.DAT"});
    // Nothing is left locked.
    pc::DosHandle h = Open();
    EXPECT_EQ(pc::DosLock(h, 0, pc::kDosToEnd), pc::kDosOk);
    EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  }
}

TEST_F(DosLockTest, UpdateFileExceptionClosesEverything) {
  EXPECT_THROW(pc::DosUpdateFile(path, [](std::string&) -> bool { throw std::runtime_error("x"); }, 1000),
               std::runtime_error);
  pc::DosHandle h = Open();
  EXPECT_EQ(pc::DosLock(h, 0, pc::kDosToEnd), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  EXPECT_EQ(Names(), std::vector<std::string>{"WALL.DAT"});
}

// The lock not had in time: the file stays as it is.
TEST_F(DosLockTest, UpdateFileTimesOut) {
  pc::DosHandle a = Open();
  ASSERT_EQ(pc::DosLock(a, 100, 1), pc::kDosOk);  // any byte, even beyond the end
  const uint64_t start = clock->Millis();
  bool called = false;
  EXPECT_EQ(pc::DosUpdateFile(path, [&](std::string&) { return called = true; }, 3000), pc::kDosLockViolation);
  EXPECT_EQ(clock->Millis() - start, 3000u);
  EXPECT_FALSE(called);
  EXPECT_EQ(pc::DosClose(a), pc::kDosOk);
  EXPECT_EQ(ReadFile(path), "one\r\n");
}

// Another node holds the lock and, while this one waits, renames its new version
// over the file and closes: the lock this node then gets is on the old file, so it
// starts over on the new one and the other node's line is kept.
TEST_F(DosLockTest, UpdateFileStartsOverWhenTheFileWasReplaced) {
  pc::DosHandle other = Open();
  ASSERT_EQ(pc::DosLock(other, 0, pc::kDosToEnd), pc::kDosOk);
  int waited = 0;
  pc::SetDosCallWatcher([&](pc::DosCall* call) {
    if (call->kind == pc::DosCall::kLock && other != pc::kNoHandle && ++waited == 3) {
      WriteFile(dir + "/other.tmp", "one\r\nother\r\n");
      std::filesystem::rename(dir + "/other.tmp", path);
      pc::DosClose(other);
      other = pc::kNoHandle;
    }
    return int{pc::kDosOk};
  });
  std::vector<std::string> seen;
  EXPECT_EQ(pc::DosUpdateFile(path,
                              [&](std::string& bytes) {
                                seen.push_back(bytes);
                                bytes += "mine\r\n";
                                return true;
                              },
                              5000),
            pc::kDosOk);
  EXPECT_EQ(seen, std::vector<std::string>{"one\r\nother\r\n"});
  EXPECT_EQ(ReadFile(path), "one\r\nother\r\nmine\r\n");
}

}  // namespace

}  // namespace vellomar
