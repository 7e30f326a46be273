// A small BBS for the top-list tests, built in the test's temporary directory:
// KOLTAN points at it, CONFIG.1 is a local logon on a 25-line screen with the
// data directory there too, KOLDOOR.1 holds an ANSI caller with the status line
// on, and the current directory is the BBS (where the
// door looks for VELLOMAR.INI). Users and node statistics are made per test.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "door/user_record.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "tests/support/test_machine.h"
#include "toplist/node_totals.h"

namespace vellomar {

namespace toplist_testing {

struct TestUser {
  std::string handle;
  std::string location;
  int32_t up_bytes = 0;
  int32_t up_files = 0;
  int32_t down_bytes = 0;
  int32_t down_files = 0;
  int32_t calls = 0;
  uint8_t hidden = 0;
};

// The 1000 bytes of one USERS.DAT record. Texts longer than 30 characters are
// stored with their length byte as given, as a careless BBS might.
inline std::string UserBytes(const TestUser& u) {
  UserRecord rec;
  PutText(rec.b(), 0, 30, u.handle);
  PutText(rec.b(), 31, 30, u.location);
  PutInt32(rec.b(), 215, u.calls);
  PutInt32(rec.b(), 291, u.up_bytes);
  PutInt32(rec.b(), 295, u.up_files);
  PutInt32(rec.b(), 299, u.down_bytes);
  PutInt32(rec.b(), 303, u.down_files);
  rec.bytes[403] = u.hidden;
  return std::string(reinterpret_cast<const char*>(rec.b()), UserRecord::kSize);
}

inline std::string UsersBytes(const std::vector<TestUser>& users) {
  std::string all;
  for (const TestUser& u : users) all += UserBytes(u);
  return all;
}

struct TestStats {
  int32_t calls = 0, up_files = 0, down_files = 0, up_bytes = 0, down_bytes = 0;
};

// One 350-byte node statistics record; the bytes around the fields are filled
// with a pattern so that a reader at the wrong offset shows.
inline std::string StatsBytes(const TestStats& s) {
  std::string rec(kNodeStatsSize, '\x5A');
  auto* b = reinterpret_cast<uint8_t*>(rec.data());
  PutInt32(b, kStatCalls, s.calls);
  PutInt32(b, kStatUpFiles, s.up_files);
  PutInt32(b, kStatDownFiles, s.down_files);
  PutInt32(b, kStatUpBytes, s.up_bytes);
  PutInt32(b, kStatDownBytes, s.down_bytes);
  return rec;
}

class ToplistBbsTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("KOLTAN", dir.c_str(), 1);
    BbsConfig cfg;
    PutText(cfg.b(), 174, 255, dir);  // DataDir
    PutText(cfg.b(), 723, 121, dir);  // LogDir
    PutText(cfg.b(), 113, 60, dir);   // SystemDir
    PutInt32(cfg.b(), 858, 0);        // ConnectSpeed: a local logon
    cfg.SetScreenLines(0, true);      // 25 lines
    testing_support::WriteFile(dir + "/CONFIG.1", std::string(reinterpret_cast<const char*>(cfg.b()), BbsConfig::kSize));
    // The caller: an ANSI caller on node 1, the sysop's status line shown.
    std::string drop(DropRecord::kSize, '\0');
    auto* d = reinterpret_cast<uint8_t*>(drop.data());
    PutText(d, 0, 30, "Caller");
    PutInt32(d, 368, 3600);  // TimeLeft
    d[400] = 1;              // Language
    d[756] = 1;              // StatusLineOn
    PutText(d, 761, 3, "ANS");
    d[1118] = 1;  // DropNode
    testing_support::WriteFile(dir + "/KOLDOOR.1", drop);
  }
  void TearDown() override {
    if (!saved_cwd_.empty()) (void)chdir(saved_cwd_.c_str());
    unsetenv("KOLTAN");
    MachineTest::TearDown();
  }

  void WriteUsers(const std::vector<TestUser>& users) {
    testing_support::WriteFile(dir + "/USERS.DAT", UsersBytes(users));
  }
  void WriteStats(int node, const TestStats& s) {
    testing_support::WriteFile(dir + "/BBS" + std::to_string(node) + ".DAT", StatsBytes(s));
  }
  // The DOS path of a file in the BBS directory, as the door forms it.
  std::string DosPath(const std::string& name) const { return dir + "\\" + name; }

  // Runs `body`, which may end the program; its exit code, or -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

 private:
  std::string saved_cwd_;
};

}  // namespace toplist_testing

}  // namespace vellomar
