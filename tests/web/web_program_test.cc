// vellomar-web as a sysop starts it, without a browser: the password file made
// from standard input, and every way it refuses to start, each with a line
// saying why and exit code 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_bbs.h"
#include "tests/support/test_machine.h"
#include "tools/web/password_file.h"

namespace vellomar {

namespace {

// Runs the vellomar-web binary as a child process and judges it by its exit code, its output and
// the files it leaves behind. The fixture gives each test a fresh directory, and tests that need a
// password file first make one there with the passwd command. Runs that end by themselves go
// through Run, which returns the exit code and both output streams. Two tests need a live process,
// one to send a signal to and one to type at, so they fork for themselves and collect its output
// while it runs.
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class WebProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::MakeTempDir(); }
  void TearDown() override {
    // The error_code overload reports a failed removal in ec instead of throwing out of the
    // teardown.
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
  // The input ended in a newline but the password checked here has none: the line end is not part
  // of the password.
  EXPECT_TRUE(web::VerifyPassword(hash, "a long enough password"));
  EXPECT_FALSE(Contains(testing_support::ReadFile(dir + "/pw"), "a long enough password"));
  struct stat st {};
  ASSERT_EQ(stat((dir + "/pw").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving owner read and write and
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  struct Case {
    // "short" has 5 characters, under the minimum of 8. The empty input ends before any line
    // arrives, which gets a message of its own.
    std::string input, says;
  } refused[] = {{"short\n", "at least 8 characters"}, {"", "no password came"}};
  for (const Case& c : refused) {
    // A name of its own, since pw already exists from the run above and would spoil the check that
    // a refusal leaves no file.
    testing_support::ProcessResult r = Run({"passwd", dir + "/other"}, c.input);
    EXPECT_EQ(r.exit_code, 1) << c.input;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/other"));
  }
}

TEST_F(WebProgramTest, ItDoesNotStartWithoutAPasswordADirectoryOrAnAddress) {
  // With a good password file in place, the rows that name it fail for the reason they are meant
  // to show.
  ASSERT_EQ(Run({"passwd", dir + "/pw"}, "a long enough password\n").exit_code, 0);
  // A port in use: a socket of the test's own holds it.
  e2e::LoopbackListener held;
  const std::string in_use = "127.0.0.1:" + std::to_string(held.port);
  // Every row ends in exit code 1, so the text is what tells one refusal from another. "localhost"
  // lacks a port and 99999 is above 65535, the highest port, so both get the HOST:PORT message;
  // "nowhere:8023" has the right form and fails later, on the address.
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
      {{"--password-file", dir + "/pw", "--lisen", "127.0.0.1:1", dir}, "unknown option \"--lisen\""},
      {{"--password-file", dir + "/pw", dir, "--listen"}, "--listen wants a value"},
      {{"--password-file", dir + "/pw", "--idle", "0", dir}, "--idle wants seconds"},
      {{"--password-file", dir + "/pw", "--host", "a:1", dir}, "--host wants a host name"},
      {{"--password-file", dir + "/pw", "--origin", "bbs.example.org", dir}, "--origin wants a page address"},
      {{"--password-file", dir + "/pw", dir, dir}, "one socket directory only"},
      {{"passwd"}, "passwd wants the password file"},
  };
  for (const Case& c : cases) {
    testing_support::ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.says;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
}

TEST_F(WebProgramTest, VersionAndHelpSayWhatItIs) {
  testing_support::ProcessResult v = Run({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  // rfind with position 0 can match at the start only, so this is a prefix test; a find would also
  // accept the name further on.
  EXPECT_EQ(v.out.rfind("vellomar-web ", 0), 0u) << v.out;
  EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1);
  testing_support::ProcessResult h = Run({"--help"});
  EXPECT_EQ(h.exit_code, 0);
  for (const char* part : {"usage:", "browser", "--password-file", "--listen", "--host", "--origin", "--secure-cookie",
                           "--idle", "--max-connections", "passwd FILE", "Exit codes: 0", "1 wrong use"})
    EXPECT_TRUE(Contains(h.out, part)) << part << "\n" << h.out;
}

TEST_F(WebProgramTest, UnsafePasswordFilesAndSocketDirectoriesAreRefused) {
  ASSERT_EQ(Run({"passwd", dir + "/pw"}, "a long enough password\n").exit_code, 0);
  const std::string seats = dir + "/seats";
  ASSERT_EQ(mkdir(seats.c_str(), 0700), 0);
  // Each row loosens one side and keeps the other strict, so the message can be traced to it: 0640
  // lets the group read the password file, 0604 lets others read it, 0620 lets the group write it;
  // 0770 and 0703 open the directory to writing by group or others.
  struct Case {
    mode_t pw, seats;
    std::string says;
  } cases[] = {
      {0640, 0700, "chmod 600 " + dir + "/pw"},
      {0604, 0700, "may be read or written by other users"},
      {0620, 0700, "chmod 600"},
      {0600, 0770, "may be written by other users (fix it with: chmod go-w " + seats + ")"},
      {0600, 0703, "chmod go-w"},
  };
  for (const Case& c : cases) {
    // Both modes are set in every round, so nothing lingers from the row before: the fourth row
    // puts pw back to 0600 after 0620. Unlike the mode given to mkdir, chmod's is not cut by the
    // umask.
    chmod((dir + "/pw").c_str(), c.pw);
    chmod(seats.c_str(), c.seats);
    // Port 0 lets the system pick a free port, so a port in use cannot be the cause of the
    // refusal.
    testing_support::ProcessResult r = Run({"--password-file", dir + "/pw", "--listen", "127.0.0.1:0", seats});
    EXPECT_EQ(r.exit_code, 1) << c.says;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
}

TEST_F(WebProgramTest, BeyondLoopbackWithoutSecureCookieItWarnsOnce) {
  ASSERT_EQ(Run({"passwd", dir + "/pw"}, "a long enough password\n").exit_code, 0);
  struct Case {
    std::vector<std::string> extra;
    bool warns;
  } cases[] = {{{"--listen", "0.0.0.0:0"}, true},
               {{"--listen", "0.0.0.0:0", "--secure-cookie"}, false},
               {{"--listen", "127.0.0.1:0"}, false}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {VELLOMAR_WEB_BINARY, "--password-file", dir + "/pw"};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    argv.push_back(dir);
    const std::string err = dir + "/err";
    std::filesystem::remove(err);  // the last run's lines are not read as this one's
    const pid_t pid = fork();
    if (pid == 0) {
      int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      std::vector<char*> a;
      // The pointers lead into argv's own strings, which stay alive until execv replaces the
      // process.
      for (auto& x : argv) a.push_back(x.data());
      a.push_back(nullptr);
      execv(a[0], a.data());
      // Reached only if execv fails. _exit keeps the child from running on as a second copy of the
      // test program, and 127 fails the exit code check below.
      _exit(127);
    }
    std::string said;
    // Up to 1000 looks, 10 ms apart, so about 10 seconds. The text kept is the last one read, so
    // the warning has to be written by the time the serving line shows.
    for (int i = 0; i < 1000 && !Contains(said, "serving the doors"); ++i, usleep(10000))
      said = testing_support::ReadFile(err);
    // Stopping and reaping come before the ASSERT below, which returns from the test at once and
    // would otherwise leave the server running.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by the signal itself has no exit status and fails here; the server has to
    // handle SIGTERM and leave with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(Contains(said, "serving the doors")) << said;
    // Compared with c.warns, so a missing warning and an unwanted one both fail.
    EXPECT_EQ(Contains(said, "warning: listening on 0.0.0.0 beyond this machine without --secure-cookie: the password "
                             "and the session cookie travel in clear text; put TLS in front (doc/web-seat.md: "
                             "\"Behind a reverse proxy with TLS\")\n"),
              c.warns)
        << said;
  }
}

// At a terminal (a pseudo-terminal here) the password is asked twice without
// echo; two that differ write nothing.
TEST_F(WebProgramTest, AtATerminalThePasswordIsAskedTwice) {
  struct Case {
    std::string first, second;
    int exit_code;
    std::string says;
  } cases[] = {{"a long enough password", "a long enough password", 0, "the password's hash is in"},
               {"a long enough password", "a long enough passwort", 1, "the two passwords differ"}};
  for (const Case& c : cases) {
    // Without this the file from the first case would still be there when the second checks that
    // nothing was written.
    std::filesystem::remove(dir + "/pw");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal's other side can be opened only after grantpt and unlockpt.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
      // A new session has no controlling terminal, so on Linux the open that follows makes the
      // pseudo-terminal the child's own, as at a login.
      setsid();
      int s = open(slave.c_str(), O_RDWR);
      dup2(s, 0);
      dup2(s, 1);
      dup2(s, 2);
      execl(VELLOMAR_WEB_BINARY, VELLOMAR_WEB_BINARY, "passwd", (dir + "/pw").c_str(), nullptr);
      _exit(127);
    }
    std::string seen;
    // Output piles up in seen, so a text split over two reads is still found, and the echo check
    // at the end covers the whole talk. A failed or empty read, as when the child has closed its
    // side, ends the wait early.
    auto wait_for = [&](const std::string& text) {
      for (int i = 0; i < 1000 && !Contains(seen, text); ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
      }
      return Contains(seen, text);
    };
    ASSERT_TRUE(wait_for("Password for the web seat: ")) << seen;
    // Enter sends a carriage return, which the terminal's usual input setting turns into a
    // newline; the extra 1 in the length counts it.
    ASSERT_EQ(write(master, (c.first + "\r").data(), c.first.size() + 1), static_cast<ssize_t>(c.first.size() + 1));
    ASSERT_TRUE(wait_for("The same again: ")) << seen;
    ASSERT_EQ(write(master, (c.second + "\r").data(), c.second.size() + 1), static_cast<ssize_t>(c.second.size() + 1));
    EXPECT_TRUE(wait_for(c.says)) << seen;
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // -1 stands for a child that did not exit normally and matches neither expected code.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exit_code);
    // "enough" occurs in both passwords of both cases, so one search covers whatever was typed.
    EXPECT_FALSE(Contains(seen, "enough")) << "the password was echoed: " << seen;
    EXPECT_EQ(std::filesystem::exists(dir + "/pw"), c.exit_code == 0);
  }
}

// A temporary file left by a passwd that died is made again; one that another
// passwd is writing (it holds its lock) is left alone.
TEST_F(WebProgramTest, AStaleTemporaryFileDoesNotBlockPasswd) {
  const std::string temp = dir + "/pw.new";
  {
    // The unnamed stream closes at the end of the statement, so the file stays behind with no lock
    // on it.
    std::ofstream(temp) << "half a hash";
  }
  testing_support::ProcessResult r = Run({"passwd", dir + "/pw"}, "a long enough password\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(temp));
  std::string hash, error;
  ASSERT_TRUE(web::ReadPasswordFile(dir + "/pw", &hash, &error)) << error;
  EXPECT_TRUE(web::VerifyPassword(hash, "a long enough password"));
  // O_EXCL fails if the file exists, so this one is new and belongs to the test.
  const int held = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(held, 0);
  // An flock lock belongs to this open of the file, so passwd, opening it anew, meets the lock
  // until held is closed.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  r = Run({"passwd", dir + "/pw"}, "another long password\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Contains(r.err, "is being written by another vellomar-web passwd")) << r.err;
  close(held);
  // The refused run must leave the finished file as it was, so the first password still verifies.
  ASSERT_TRUE(web::ReadPasswordFile(dir + "/pw", &hash, &error)) << error;
  EXPECT_TRUE(web::VerifyPassword(hash, "a long enough password"));
}

}  // namespace

}  // namespace vellomar
