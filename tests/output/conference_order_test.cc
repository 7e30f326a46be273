#include <string>

#include "door/door_session.h"
#include "output/code_expander.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;
using testing_support::WriteFile;

class ConferenceOrderTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ConfigText(config_at::kNfoDir, 121, dir + "/NFO");
    UserText(user_at::kConfAccess, 3, "a1");
  }
};

TEST_F(ConferenceOrderTest, PlaceInTheAccessGroupsOrder) {
  WriteFile(dir + "/nfo/A1.NFO",
            "CONFERENCE 0\r\n"
            "conference 5 Main\r\n"
            "junk 9\r\n"
            "  Conference   9\r\n"
            "CONFERENCE 5\r\n"
            "\r\n"
            "CONFERENCE 7\r\n");
  const struct {
    uint8_t conference;
    int16_t want;
  } cases[] = {{0, 0}, {5, 3}, {9, 2}, {7, -1}, {200, -1}};
  for (const auto& c : cases) EXPECT_EQ(ConferenceOrdinal(c.conference), c.want) << int(c.conference);
}

TEST_F(ConferenceOrderTest, EmptyFileListsNothing) {
  WriteFile(dir + "/NFO/A1.NFO", "");
  EXPECT_EQ(ConferenceOrdinal(3), -1);
  EXPECT_EQ(ConferenceOrdinal(0), 0);
}

TEST_F(ConferenceOrderTest, MissingFileIsFatal) {
  int code = Run({"1"}, [] { return ConferenceOrdinal(0) + 50; });
  EXPECT_EQ(code, 3);  // path not found: the NFO directory is not there
  WriteFile(dir + "/NFO/B2.NFO", "CONFERENCE 1\r\n");
  // A machine that ran a program is kept installed for the screen only; start afresh.
  code = Run({"1"}, [] { return ConferenceOrdinal(1) + 50; });
  EXPECT_EQ(code, 2);  // the group's own file is missing
}

}  // namespace

}  // namespace vellomar
