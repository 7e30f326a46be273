// The door's files as the kit's public calls give them: records changed in place
// under a lock (seek, lock, write), the lock that reaches to the end, exclusive
// create, delete, the whole file at once and the shared update.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

// Each test gets its own machine from the fixture and works in its `dir`. The calls return DOS
// error codes, so 0 means success.
class KitFilesTest : public testing_support::MachineTest {};

TEST_F(KitFilesTest, ARecordChangedInPlaceUnderALock) {
  const std::string path = dir + "/RECORDS.DAT";
  FileHandle h = -1;
  ASSERT_EQ(OpenFile(path, OpenMode::kCreate, &h), 0);
  ASSERT_EQ(WriteFile(h, "AAAABBBBCCCC", 12), 0);
  ASSERT_EQ(CloseFile(h), 0);

  FileHandle a = -1, b = -1;
  ASSERT_EQ(OpenFile(path, OpenMode::kReadWrite, &a), 0);
  ASSERT_EQ(OpenFile(path, OpenMode::kReadWrite, &b), 0);
  uint64_t at = 0;
  ASSERT_EQ(SeekFile(a, 4, SeekFrom::kStart, &at), 0);
  EXPECT_EQ(at, 4u);
  // The lock takes its own offset and length, here bytes 4 to 7, while the write below lands at
  // the position the seek left. Both must name the same record.
  ASSERT_EQ(LockRegion(a, 4, 4, 0), 0);
  // The range runs from 0 to the end and so overlaps the four locked bytes, which is enough to
  // refuse all of it.
  EXPECT_EQ(LockRegion(b, 0, kToEnd, 0), 33) << "the other handle is kept out";
  EXPECT_STREQ(FileErrorText(33), "lock violation");
  ASSERT_EQ(WriteFile(a, "bbbb", 4), 0);
  ASSERT_EQ(CommitFile(a), 0);
  ASSERT_EQ(UnlockRegion(a, 4, 4), 0);
  EXPECT_EQ(LockRegion(b, 0, kToEnd, 0), 0);
  // Two back from the end of 12 bytes is 10, so the read returns the last two bytes and leaves the
  // position at 12.
  EXPECT_EQ(SeekFile(b, -2, SeekFrom::kEnd, &at), 0);
  EXPECT_EQ(at, 10u);
  char tail[2] = {};
  size_t got = 0;
  ASSERT_EQ(ReadFile(b, tail, sizeof tail, &got), 0);
  EXPECT_EQ(std::string(tail, got), "CC");
  // From position 12 this would land at -8, which is refused with error 5.
  EXPECT_EQ(SeekFile(b, -20, SeekFrom::kHere, &at), 5) << "before the start";
  EXPECT_EQ(CloseFile(a), 0);
  EXPECT_EQ(CloseFile(b), 0);
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(path, &bytes), 0);
  EXPECT_EQ(bytes, "AAAAbbbbCCCC");
}

TEST_F(KitFilesTest, CreateNewDeleteAndTheSharedUpdate) {
  const std::string path = dir + "/WALL.DAT";
  // Filled beforehand so that the check shows the buffer is emptied, not merely left alone.
  std::string bytes = "stale";
  EXPECT_EQ(ReadWholeFile(path, &bytes), 0) << "a missing file reads empty";
  EXPECT_EQ(bytes, "");
  FileHandle h = -1;
  ASSERT_EQ(CreateNewFile(path, &h), 0);
  FileHandle again = -1;
  // 80 is the DOS code for a file that already exists.
  EXPECT_EQ(CreateNewFile(path, &again), 80);
  EXPECT_EQ(CloseFile(h), 0);
  for (const char* line : {"one\r\n", "two\r\n"}) {
    ASSERT_EQ(UpdateSharedFile(path, [&](std::string& b) {
      b += line;
      return true;
    }),
              0);
  }
  // A callback that returns false drops its changes: the call still reports 0 and the file keeps
  // both lines.
  EXPECT_EQ(UpdateSharedFile(path, [](std::string& b) {
    b = "thrown away";
    return false;
  }),
            0);
  ASSERT_EQ(ReadWholeFile(path, &bytes), 0);
  EXPECT_EQ(bytes, "one\r\ntwo\r\n");
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(DeleteFile(path), 0);
  EXPECT_FALSE(FileExists(path));
  // The second delete finds nothing and gives 2, file not found.
  EXPECT_EQ(DeleteFile(path), 2);
}

}  // namespace

}  // namespace vellomar
