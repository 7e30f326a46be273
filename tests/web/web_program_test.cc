// vellomar-web as a sysop starts it, without a browser: the password file made
// from standard input, and every way it refuses to start, each with a line
// saying why and exit code 1.
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"
#include "tools/web/password_file.h"

namespace vellomar {

namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class WebProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::MakeTempDir(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  testing_support::ProcessResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {VELLOMAR_WEB_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProcess(argv, {}, dir, input, 20000);
  }
  std::string dir;
};

TEST_F(WebProgramTest, ThePasswordFileHoldsTheHashOfWhatCameOnStandardInput) {
  testing_support::ProcessResult made = Run({"passwd", dir + "/pw"}, "a long enough password\n");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string hash, error;
  ASSERT_TRUE(web::ReadPasswordFile(dir + "/pw", &hash, &error)) << error;
  EXPECT_TRUE(web::VerifyPassword(hash, "a long enough password"));
  EXPECT_FALSE(Contains(testing_support::ReadFile(dir + "/pw"), "a long enough password"));
  struct stat st {};
  ASSERT_EQ(stat((dir + "/pw").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  struct Case {
    std::string input, says;
  } refused[] = {{"short\n", "at least 8 characters"}, {"", "no password came"}};
  for (const Case& c : refused) {
    testing_support::ProcessResult r = Run({"passwd", dir + "/other"}, c.input);
    EXPECT_EQ(r.exit_code, 1) << c.input;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/other"));
  }
}

TEST_F(WebProgramTest, ItDoesNotStartWithoutAPasswordADirectoryOrAnAddress) {
  ASSERT_EQ(Run({"passwd", dir + "/pw"}, "a long enough password\n").exit_code, 0);
  // A port in use: a socket of the test's own holds it.
  e2e::LoopbackListener held;
  const std::string in_use = "127.0.0.1:" + std::to_string(held.port);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--password-file", dir + "/missing", dir}, "vellomar-web passwd"},
      {{"--password-file", dir + "/pw", dir + "/no-such-dir"}, "is not there"},
      {{"--password-file", dir + "/pw", "--listen", "localhost", dir}, "--listen wants HOST:PORT"},
      {{"--password-file", dir + "/pw", "--listen", "127.0.0.1:99999", dir}, "--listen wants HOST:PORT"},
      {{"--password-file", dir + "/pw", "--listen", "nowhere:8023", dir}, "no IP address"},
      {{"--password-file", dir + "/pw", "--listen", in_use, dir}, "cannot listen on " + in_use},
      {{dir}, "usage:"},
      {{"--password-file", dir + "/pw"}, "usage:"},
  };
  for (const Case& c : cases) {
    testing_support::ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.says;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
}

}  // namespace

}  // namespace vellomar
