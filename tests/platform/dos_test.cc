/*
 * Checks how the DOS layer turns DOS paths into host paths, which errors it gives for those it
 * can't open, and how the record and text readers work on top of it. The tests lay out real files
 * below a temporary directory, point DOOR_DRIVE_x variables at it and compare the host path or
 * error code that comes back. The mapping follows the environment from call to call, so a test can
 * change a drive between two resolves. Failed resolves also leave a trace that DosPathHints later
 * turns into advice, so there the order of calls matters.
 */
#include "platform/dos/dos.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;
using testing_support::WriteFile;

class DosTest : public MachineTest {};

// Each component is matched against the names on disk whatever its letter case, and the host path
// takes the spelling found there: USERS.DAT comes back as users.dat.
TEST_F(DosTest, DriveMappingAndCaseInsensitiveComponents) {
  WriteFile(dir + "/Koltan/Data/users.dat", "x");
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  std::string host;
  EXPECT_EQ(pc::ResolveDosPath("C:\\KOLTAN\\DATA\\USERS.DAT", false, &host), pc::kDosOk);
  EXPECT_EQ(host, dir + "/Koltan/Data/users.dat");
  // Here only the last name is missing, so the error is "file not found"; a missing directory or
  // an unmapped drive before it gives "path not found" instead.
  EXPECT_EQ(pc::ResolveDosPath("c:\\koltan\\data\\missing.dat", false, &host), pc::kDosFileNotFound);
  EXPECT_EQ(pc::ResolveDosPath("C:\\NOWHERE\\USERS.DAT", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("D:\\USERS.DAT", false, &host), pc::kDosPathNotFound);
  // With true a missing last name is accepted. There is nothing on disk to match it with, so it
  // keeps the caller's spelling, New.Dat, while the directories before it still take the disk's.
  EXPECT_EQ(pc::ResolveDosPath("C:\\KOLTAN\\DATA\\New.Dat", true, &host), pc::kDosOk);
  EXPECT_EQ(host, dir + "/Koltan/Data/New.Dat");
  // No drive letter here: a host path may go on with backslashes, and its components are matched
  // without regard to case too.
  EXPECT_EQ(pc::ResolveDosPath(dir + "\\KOLTAN\\data\\USERS.DAT", false, &host), pc::kDosOk);
  EXPECT_EQ(host, dir + "/Koltan/Data/users.dat");
}

// As on DOS, a trailing dot means "no extension": NAME. is the file NAME, for
// every component of the path, found, tested, opened and created.
TEST_F(DosTest, ANameEndingInADotHasNoExtension) {
  WriteFile(dir + "/Text/DoorAll", "x");
  // A near match for NEWS. below: the dot asks for a name without extension, so a file that has
  // one must not be found.
  WriteFile(dir + "/Text/News.PCB", "x");
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  const struct {
    const char* path;
    int resolved;
    // What follows dir in the host path. It is filled in even when the file is not found, and a
    // component that is just "." stays as it is instead of losing its dot.
    std::string host;
  } cases[] = {
      {"C:\\TEXT\\DOORALL.", pc::kDosOk, "/Text/DoorAll"},
      {"C:\\TEXT.\\DOORALL", pc::kDosOk, "/Text/DoorAll"},
      {"C:\\TEXT\\NEWS.", pc::kDosFileNotFound, "/Text/NEWS"},
      {"C:\\TEXT\\.\\DOORALL.", pc::kDosOk, "/Text/./DoorAll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string host;
    EXPECT_EQ(pc::ResolveDosPath(c.path, false, &host), c.resolved);
    EXPECT_EQ(host, dir + c.host);
  }
  EXPECT_TRUE(pc::DosFileExists("C:\\TEXT\\DOORALL."));
  EXPECT_TRUE(pc::DosFileExists(dir + "/Text/DoorAll."));
  pc::DosHandle h;
  ASSERT_EQ(pc::DosOpen("C:\\TEXT\\DOORALL.", pc::DosOpenMode::kRead, &h), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  ASSERT_EQ(pc::DosOpen("C:\\TEXT\\FRESH.", pc::DosOpenMode::kCreate, &h), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/Text/FRESH"));
  // On the host FRESH and FRESH. would be two different files, so both names are checked.
  EXPECT_FALSE(std::filesystem::exists(dir + "/Text/FRESH."));
  unsetenv("DOOR_DRIVE_C");
}

// A path that begins with "\\" and no drive is on the current drive: the root of
// the mapped drive holding the current directory (the innermost), else the
// current directory; a path that begins with "/" stays a host path.
TEST_F(DosTest, BackslashPathIsOnTheCurrentDrive) {
  WriteFile(dir + "/c/d/sub/x", "x");
  // The current directory belongs to the whole process, so it is kept here and restored after the
  // loop. getcwd allocates the buffer itself when given null, hence the free.
  char* old_cwd = getcwd(nullptr, 0);
  struct Case {
    const char* what;
    std::string c, d;  // DOOR_DRIVE_C, DOOR_DRIVE_D ("" unset)
    std::string cwd;
    // A drive counts only if it lies around the current directory. In the fourth case C: is
    // c/d/sub, below the current c/d, so the result is relative.
    std::string want;  // where "\\KOLCAP.7" is
  } cases[] = {
      {"C: holds it", dir + "/c", "", dir + "/c/d/sub", dir + "/c/KOLCAP.7"},
      {"D: inside C: holds it", dir + "/c", dir + "/c/d", dir + "/c/d/sub", dir + "/c/d/KOLCAP.7"},
      {"a drive given with a trailing slash", dir + "/c/", "", dir + "/c/d", dir + "/c/KOLCAP.7"},
      {"no drive holds it", dir + "/c/d/sub", "", dir + "/c/d", "./KOLCAP.7"},
      {"no drive at all", "", "", dir + "/c", "./KOLCAP.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are set or removed on each pass. If D: stayed at c/d from the second case, it
    // would be the innermost drive around the third case's c/d and win over C:.
    if (c.c.empty()) unsetenv("DOOR_DRIVE_C"); else setenv("DOOR_DRIVE_C", c.c.c_str(), 1);
    if (c.d.empty()) unsetenv("DOOR_DRIVE_D"); else setenv("DOOR_DRIVE_D", c.d.c_str(), 1);
    ASSERT_EQ(chdir(c.cwd.c_str()), 0);
    std::string host;
    EXPECT_EQ(pc::ResolveDosPath("\\KOLCAP.7", true, &host), pc::kDosOk);
    EXPECT_EQ(host, c.want);
    EXPECT_EQ(pc::ResolveDosPath(dir + "/c/d/sub/x", false, &host), pc::kDosOk);  // a host path
    EXPECT_EQ(host, dir + "/c/d/sub/x");
  }
  ASSERT_EQ(chdir(old_cwd), 0);
  free(old_cwd);
  unsetenv("DOOR_DRIVE_C");
  unsetenv("DOOR_DRIVE_D");
}

// The platform's line about a path that failed because of the drive mapping, for
// a notice that names the path (any letter case); a later success forgets it.
TEST_F(DosTest, PathHintsNameTheDriveTheSettingAndTheHostPath) {
  unsetenv("DOOR_DRIVE_Q");
  // The directory r is not made until the end of the test, so R: is mapped but leads nowhere.
  setenv("DOOR_DRIVE_R", (dir + "/r").c_str(), 1);
  WriteFile(dir + "/s/DATA/x", "x");
  setenv("DOOR_DRIVE_S", (dir + "/s").c_str(), 1);
  std::string host;
  // These failures come first because the hints below are drawn from them.
  EXPECT_EQ(pc::ResolveDosPath("Q:\\BBS\\CONFIG.1", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("R:\\BBS\\CONFIG.1", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("S:\\NODATA\\USERS.DAT", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("S:\\DATA\\USERS.DAT", false, &host), pc::kDosFileNotFound);
  EXPECT_EQ(pc::DosPathHints("\xFE q:\\bbs\\config.1 does not exist!"),
            std::vector<std::string>{"\xFE Drive Q: is not mapped: set DOOR_DRIVE_Q to the directory that stands for it"});
  EXPECT_EQ(pc::DosPathHints("\xFE R:\\BBS\\CONFIG.1 does not exist!"),
            std::vector<std::string>{"\xFE Drive R: is DOOR_DRIVE_R=" + dir + "/r, but " + dir + "/r does not exist"});
  // The path is found inside the brackets, and the hint names the directory that is missing,
  // s/NODATA, not the whole path.
  EXPECT_EQ(pc::DosPathHints("\xFE File not found [S:\\NODATA\\USERS.DAT]"),
            std::vector<std::string>{"\xFE Drive S: is DOOR_DRIVE_S=" + dir + "/s, but " + dir +
                                     "/s/NODATA does not exist"});
  // A drive whose setting names a file is said to be no directory.
  WriteFile(dir + "/t-file", "x");
  setenv("DOOR_DRIVE_T", (dir + "/t-file").c_str(), 1);
  EXPECT_EQ(pc::ResolveDosPath("T:\\BBS\\CONFIG.1", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::DosPathHints("\xFE T:\\BBS\\CONFIG.1 does not exist!"),
            std::vector<std::string>{"\xFE Drive T: is DOOR_DRIVE_T=" + dir + "/t-file, but " + dir +
                                     "/t-file is not a directory"});
  unsetenv("DOOR_DRIVE_T");
  // A file missing from a directory that is there is the door's own news.
  EXPECT_TRUE(pc::DosPathHints("\xFE File not found [S:\\DATA\\USERS.DAT]").empty());
  EXPECT_TRUE(pc::DosPathHints("\xFE Closing Comport.").empty());
  // The path that failed above now resolves, so the same notice that gave a hint for R: gives
  // none.
  WriteFile(dir + "/r/BBS/CONFIG.1", "x");
  EXPECT_EQ(pc::ResolveDosPath("R:\\BBS\\CONFIG.1", false, &host), pc::kDosOk);
  EXPECT_TRUE(pc::DosPathHints("\xFE R:\\BBS\\CONFIG.1 does not exist!").empty());
  unsetenv("DOOR_DRIVE_R");
  unsetenv("DOOR_DRIVE_S");
}

TEST_F(DosTest, OpenErrors) {
  WriteFile(dir + "/a/file", "x");
  pc::DosHandle h;
  EXPECT_EQ(pc::DosOpen(dir + "/a", pc::DosOpenMode::kRead, &h), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosOpen(dir + "/a/none", pc::DosOpenMode::kRead, &h), pc::kDosFileNotFound);
  EXPECT_EQ(pc::DosOpen(dir + "/b/none", pc::DosOpenMode::kRead, &h), pc::kDosPathNotFound);
  // A file standing where a directory is needed counts as a missing path, not a missing file.
  EXPECT_EQ(pc::DosOpen(dir + "/a/file/x", pc::DosOpenMode::kRead, &h), pc::kDosPathNotFound);
  EXPECT_FALSE(pc::DosFileExists(dir + "/a"));
  EXPECT_TRUE(pc::DosFileExists(dir + "\\A\\FILE"));
}

TEST_F(DosTest, RecordFileReadsWholeRecordsOnly) {
  // 25 bytes are two records of 10 and 5 bytes over. The rest is no record: it is not counted, and
  // Eof is already true after the second read.
  WriteFile(dir + "/r", std::string(25, 'a'));
  pc::RecordFile f;
  ASSERT_EQ(f.Open(dir + "/r", 10), pc::kDosOk);
  EXPECT_EQ(f.RecordCount(), 2);
  char rec[10];
  EXPECT_EQ(f.Read(rec), pc::kDosOk);
  EXPECT_EQ(f.Read(rec), pc::kDosOk);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Read(rec), pc::kDosReadPastEnd);
  EXPECT_EQ(f.Close(), pc::kDosOk);
}

// A record file asks for whole records, at most about 256 KB of them and never more
// than the file held when it was opened: a small file (CONFIG, a drop record) is
// read with a buffer of its own size.
TEST_F(DosTest, RecordFileReadsAskForWholeRecordsTheFileHolds) {
  struct Case {
    const char* name;
    size_t record_size;
    size_t records;
    // The sizes requested, not received. With 1000-byte records 262 fit in 262144 bytes, so 600
    // records take three requests of 262000, the last of which finds only 76000. A record of
    // 300000 does not fit and is requested alone. The final Read past the end adds no request.
    std::vector<size_t> asked;
  } cases[] = {
      {"one 10000-byte record", 10000, 1, {10000}},
      {"one 1453-byte record", 1453, 1, {1453}},
      {"five 1000-byte records", 1000, 5, {5000}},
      {"600 records in 262 a read", 1000, 600, {262000, 262000, 262000}},
      {"a record larger than the buffer", 300000, 2, {300000, 300000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir + "/r", std::string(c.record_size * c.records, 'a'));
    std::vector<size_t> asked;
    // Set before Open, so a read made while opening would be listed too. Returning kDosOk lets the
    // call go ahead.
    pc::SetDosCallWatcher([&](pc::DosCall* call) {
      if (call->kind == pc::DosCall::kRead) asked.push_back(call->size);
      return int{pc::kDosOk};
    });
    pc::RecordFile f;
    ASSERT_EQ(f.Open(dir + "/r", c.record_size), pc::kDosOk);
    std::vector<char> rec(c.record_size);
    for (size_t i = 0; i < c.records; ++i) EXPECT_EQ(f.Read(rec.data()), pc::kDosOk);
    EXPECT_EQ(f.Read(rec.data()), pc::kDosReadPastEnd);
    EXPECT_EQ(f.Close(), pc::kDosOk);
    // The watcher holds a reference to asked, which ends with this pass, so it is taken off first.
    pc::SetDosCallWatcher(nullptr);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(DosTest, TextFileLineEndsAndCtrlZ) {
  struct Case {
    // CR, LF and the pair each end one line, and Ctrl-Z (1A) ends the file. The literal holding it
    // is split because the c and d after it would be read as more hex digits.
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"ab\r\ncd\nef\rgh", {"ab", "cd", "ef", "gh"}},
      {"ab\r\n", {"ab"}},
      {"ab\x1A" "cd\r\n", {"ab"}},
      {"abcdef\r\nx", {"abc", "x"}},
  };
  for (const Case& c : cases) {
    WriteFile(dir + "/t", c.bytes);
    pc::TextFile f;
    ASSERT_EQ(f.OpenRead(dir + "/t"), pc::kDosOk);
    std::vector<std::string> got;
    // Reading before testing Eof gives the empty file its one empty line. The limit of 10 ends the
    // loop should Eof never come.
    do {
      std::string line;
      // The limit is 255 characters, but 3 for the case that expects "abc" first of two lines:
      // there "def" is dropped and the next read starts at "x". A new case with such lines would
      // get the short limit too.
      ASSERT_EQ(f.ReadLine(&line, 3 + (c.lines.size() == 2 && c.lines[0] == "abc" ? 0 : 252)), pc::kDosOk);
      got.push_back(line);
    } while (!f.Eof() && got.size() < 10);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}

}  // namespace

}  // namespace vellomar
