#include "platform/dos/dos.h"

#include <cstdlib>

#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MachineTest;
using testing_support::WriteFile;

class DosTest : public MachineTest {};

TEST_F(DosTest, DriveMappingAndCaseInsensitiveComponents) {
  WriteFile(dir + "/Koltan/Data/users.dat", "x");
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  std::string host;
  EXPECT_EQ(pc::ResolveDosPath("C:\\KOLTAN\\DATA\\USERS.DAT", false, &host), pc::kDosOk);
  EXPECT_EQ(host, dir + "/Koltan/Data/users.dat");
  EXPECT_EQ(pc::ResolveDosPath("c:\\koltan\\data\\missing.dat", false, &host), pc::kDosFileNotFound);
  EXPECT_EQ(pc::ResolveDosPath("C:\\NOWHERE\\USERS.DAT", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("D:\\USERS.DAT", false, &host), pc::kDosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("C:\\KOLTAN\\DATA\\New.Dat", true, &host), pc::kDosOk);
  EXPECT_EQ(host, dir + "/Koltan/Data/New.Dat");
  EXPECT_EQ(pc::ResolveDosPath(dir + "\\KOLTAN\\data\\USERS.DAT", false, &host), pc::kDosOk);
  EXPECT_EQ(host, dir + "/Koltan/Data/users.dat");
}

TEST_F(DosTest, OpenErrors) {
  WriteFile(dir + "/a/file", "x");
  pc::DosHandle h;
  EXPECT_EQ(pc::DosOpen(dir + "/a", pc::DosOpenMode::kRead, &h), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosOpen(dir + "/a/none", pc::DosOpenMode::kRead, &h), pc::kDosFileNotFound);
  EXPECT_EQ(pc::DosOpen(dir + "/b/none", pc::DosOpenMode::kRead, &h), pc::kDosPathNotFound);
  EXPECT_EQ(pc::DosOpen(dir + "/a/file/x", pc::DosOpenMode::kRead, &h), pc::kDosPathNotFound);
  EXPECT_FALSE(pc::DosFileExists(dir + "/a"));
  EXPECT_TRUE(pc::DosFileExists(dir + "\\A\\FILE"));
}

TEST_F(DosTest, RecordFileReadsWholeRecordsOnly) {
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

TEST_F(DosTest, TextFileLineEndsAndCtrlZ) {
  struct Case {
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
    do {
      std::string line;
      ASSERT_EQ(f.ReadLine(&line, 3 + (c.lines.size() == 2 && c.lines[0] == "abc" ? 0 : 252)), pc::kDosOk);
      got.push_back(line);
    } while (!f.Eof() && got.size() < 10);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}

}  // namespace
