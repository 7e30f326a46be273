// The demo BBS: demo/make-demo.sh builds it with bbsfile from the JSON files in
// demo/, and the door runs on it headless with the report and exit code 0.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;

class DemoBbsTest : public testing_support::MachineTest {
 protected:
  int Shell(const std::string& command) {
    int status = std::system((command + " >'" + dir + "/stdout' 2>'" + dir + "/stderr'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(DemoBbsTest, BuildsAndRuns) {
  const std::string bbs = dir + "/demo-bbs";
  ASSERT_EQ(Shell(std::string("'") + SOURCE_DIR + "/demo/make-demo.sh' '" + BBSFILE_BINARY + "' '" + bbs + "'"), 0)
      << ReadFile(dir + "/stderr");
  for (const char* f : {"KOLTAN/CONFIG.1", "KOLTAN/DATA/KOLDOOR.1", "KOLTAN/DATA/USERS.DAT", "KOLTAN/DATA/BBS1.DAT",
                        "KOLTAN/DATA/BBS4.DAT", "VELLOMAR.INI"})
    EXPECT_TRUE(std::filesystem::is_regular_file(bbs + "/" + f)) << f;
  EXPECT_FALSE(std::filesystem::exists(bbs + "/KOLTAN/DATA/BBS5.DAT"));

  auto users = nlohmann::json::parse(ReadFile(std::string(SOURCE_DIR) + "/demo/users.json"));
  EXPECT_EQ(std::filesystem::file_size(bbs + "/KOLTAN/DATA/USERS.DAT"), users.size() * 1000);

  for (const char* mode : {"", "1"}) {
    SCOPED_TRACE(mode);
    std::string run = "cd '" + bbs + "' && DOOR_DRIVE_C='" + bbs + "' KOLTAN='C:\\KOLTAN' DOOR_CONSOLE=none '" +
                      VELLOMAR_BINARY + "' 1 " + mode + " </dev/null";
    EXPECT_EQ(Shell(run), 0) << ReadFile(dir + "/stderr");
    EXPECT_EQ(ReadFile(dir + "/stderr").find("not found"), std::string::npos) << ReadFile(dir + "/stderr");
  }

  // The sample door on the same BBS, headless: nobody types at its first question,
  // so on a sped-up clock it ends with the idle time-out, exit code 0.
  std::string sample = "cd '" + bbs + "' && DOOR_DRIVE_C='" + bbs +
                       "' KOLTAN='C:\\KOLTAN' DOOR_CONSOLE=none DOOR_CLOCK_RATE=1000 '" + SAMPLEDOOR_BINARY +
                       "' 1 </dev/null";
  EXPECT_EQ(Shell(sample), 0) << ReadFile(dir + "/stderr");
  EXPECT_NE(ReadFile(dir + "/stderr").find("User timeout"), std::string::npos) << ReadFile(dir + "/stderr");
  for (const char* f : {"KOLTAN/CONFIG.2", "KOLTAN/DATA/KOLDOOR.2", "KOLTAN/STRS1.1", "KOLTAN/TEXT/DOORALL.PCB"})
    EXPECT_TRUE(std::filesystem::is_regular_file(bbs + "/" + f)) << f;
}

}  // namespace

}  // namespace vellomar
