// The conference files as the caller's screen uses them: the name and the highest
// file directory of the caller's conference.
#include "door/conferences.h"

#include <filesystem>
#include <string>

#include "door/door_session.h"
#include "output/code_expander.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;
using testing_support::WriteFile;

constexpr size_t kSystemDirAt = 113;

class ConferencesTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    Door().NodeNumber = 1;
    SetDropNode(1);
    ConfigText(kSystemDirAt, 60, dir);
    std::filesystem::create_directories(dir + "/FILES");
  }
  void Conferences(const std::string& text) { WriteFile(dir + "/CONFCFG.1", text); }
};

// Fixed columns: CONFERENCE in 1-10, the number right-aligned in 14-16, the name
// from column 20; the words also give the directory.
TEST_F(ConferencesTest, NameByColumnsPathByWords) {
  Conferences(
      "; the board's conferences\r\n"
      "CONFERENCE     5   My_Files      " + dir + "/FILES\r\n"
      "CONFERENCE   7     Seven         /seven\r\n"  // 7 in column 14: not a number
      "; a comment does not end the list\r\n"
      "CONFERENCE    09   Nine_Lives_Of_A_Cat_Long /nine\r\n"  // 09 in 15-16 reads as 9
      "conference   11   Lower         /eleven\r\n"            // not CONFERENCE as written
      "\r\n"
      "CONFERENCE    12   After_Empty   /twelve\r\n");
  const struct {
    uint8_t conference;
    std::string name, path;
  } cases[] = {
      {5, "My Files", dir + "/FILES"},
      {7, "", "/seven"},
      {0, "Seven", ""},  // the unreadable number counts as conference 0
      {9, "Nine Lives Of A Cat ", ""},  // 20 columns; the word 09 is not 9
      {11, "", "/eleven"},
      {12, "", ""},  // after the empty line
      {200, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConferenceName(c.conference), c.name) << int(c.conference);
    EXPECT_EQ(ConferencePath(c.conference), c.path) << int(c.conference);
  }
}

TEST_F(ConferencesTest, HighestFileDirectory) {
  Conferences("CONFERENCE     5   Files         " + dir + "/FILES\r\n"
              "CONFERENCE     6   Big           " + dir + "/FILES/BIG\r\n");
  WriteFile(dir + "/FILES/CONFDATA.1",
            "; directories\r\n"
            "CONF_FILEPATH 3 C:\\A\r\n"
            "\r\n"  // passed over, not the end
            "conf_filepath 12 C:\\B\r\n"
            "CONF_MSGPATH 99\r\n"
            "  Conf_FilePath 7 C:\\C\r\n"
            ";CONF_FILEPATH 50\r\n");
  std::filesystem::create_directories(dir + "/FILES/BIG");
  // A number past 255 is compared whole and kept as its low byte.
  WriteFile(dir + "/FILES/BIG/CONFDATA.1", "CONF_FILEPATH 200\r\nCONF_FILEPATH 300\r\nCONF_FILEPATH 20\r\n");
  EXPECT_EQ(LastDirNumber(5), 12);
  EXPECT_EQ(LastDirNumber(6), 44);
}

// A file the BBS does not have leaves the name empty and the number 0; the call
// goes on.
TEST_F(ConferencesTest, MissingFilesGiveNothing) {
  EXPECT_EQ(ConferenceName(5), "");
  EXPECT_EQ(ConferencePath(5), "");
  EXPECT_EQ(LastDirNumber(5), 0);
  Conferences("CONFERENCE     5   Files         " + dir + "/FILES\r\n"
              "CONFERENCE     6   Nowhere       \r\n");
  EXPECT_EQ(LastDirNumber(5), 0);  // no CONFDATA.1 in its directory
  EXPECT_EQ(LastDirNumber(6), 0);  // no directory at all
  EXPECT_EQ(LastDirNumber(7), 0);  // not listed
  UserInt(user_at::kConference, 5);
  EXPECT_EQ(Joined(ExpandCodes("[@CONFNAME@|@LASTDIR@]", ExpandPass::kCapture)), "[Files|0]");
}

// The system directory may be written with or without its closing "\".
TEST_F(ConferencesTest, OneBackslashJoinsTheSystemDirectory) {
  Conferences("CONFERENCE     5   Files         /files\r\n");
  for (const std::string& system_dir : {dir, dir + "\\", dir + "/"}) {
    ConfigText(kSystemDirAt, 60, system_dir);
    EXPECT_EQ(ConferenceName(5), "Files") << system_dir;
    EXPECT_EQ(ConferencePath(5), "/files") << system_dir;
  }
}

// Every look-up closes what it opened, on every way out: a caller's screen asks
// for the name many times.
TEST_F(ConferencesTest, NoFileIsLeftOpen) {
  Conferences("CONFERENCE     5   Files         " + dir + "/FILES\r\n\r\n");
  WriteFile(dir + "/FILES/CONFDATA.1", "CONF_FILEPATH 4\r\n");
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(ConferenceName(5), "Files");
    ASSERT_EQ(ConferenceName(6), "");
    ASSERT_EQ(LastDirNumber(5), 4);
    ASSERT_EQ(LastDirNumber(9), 0);
  }
}

// A file that is there but cannot be read ends the program with its error.
TEST_F(ConferencesTest, AnUnreadableListIsFatal) {
  std::filesystem::create_directories(dir + "/CONFCFG.1");  // a directory, not a file
  const int code = Run({"1"}, [] { return static_cast<int>(ConferenceName(5).size()) + 50; });
  EXPECT_EQ(code, 5);
}

}  // namespace

}  // namespace vellomar
