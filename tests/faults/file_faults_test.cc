// Every file operation of a whole door run, failed in turn: for the top list and
// for the sample door (display files, the capture file, the node file written by
// a sysop chat, the activity log), the first run records the operations, then
// the door runs again once per operation with that one failing (an error, a disk
// full, a short read). Each run must end as the door's design says: with the
// error number as exit code where the file is one the door cannot do without,
// quietly where it is optional; the comm port and its receive handler released;
// and the node file, the log and the capture holding only whole records and lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "door/user_record.h"
#include "platform/cpu/cpu.h"
#include "platform/chips/memory_ports.h"
#include "sampledoor/sample_door.h"
#include "tests/faults/fault_loop.h"
#include "tests/support/test_machine.h"
#include "tests/toplist/toplist_bbs.h"
#include "toplist/toplist.h"

namespace vellomar {

namespace {

using faults::Fault;
using faults::FaultWatcher;
using faults::Op;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr uint8_t kComVector = 0x0C;  // IRQ 4, COM1
constexpr uint16_t kPicMask = 0x21;

// What the door's design gives for a failed operation on a file.
enum class End { kFatal, kQuiet };

// Files by the end of their name, and how a failed open, read, write or close of
// each ends the run: F the error number as exit code, Q the door goes on.
struct FileRule {
  const char* name_end;
  char open, read, write, close;
};
const FileRule kRules[] = {
    {"CONFIG.1", 'Q', 'F', 'F', 'F'},   // a configuration that cannot be opened stays zero
    {"KOLDOOR.1", 'Q', 'F', 'F', 'F'},  // so does the drop record
    {"STRS1.1", 'Q', 'F', 'F', 'F'},    // no string table: empty texts
    {"VELLOMAR.INI", 'F', 'F', 'F', 'F'},
    {"USERS.DAT", 'F', 'F', 'F', 'F'},
    {"BBS1.DAT", 'F', 'F', 'F', 'F'},
    {"BBS2.DAT", 'F', 'F', 'F', 'F'},
    {".PCB", 'Q', 'F', 'F', 'F'},
    {"WORDWRAP.CFG", 'Q', 'F', 'F', 'F'},  // no typing shortcuts in the chat       // a screen that cannot be opened is not shown
    {"KOLCAP.1", 'F', 'F', 'F', 'Q'},   // the capture's close at the end loses its tail at most
    {"LOG1.TXT", 'Q', 'Q', 'Q', 'Q'},   // the log entry is lost, the door goes on
    {"NODE1.NEW", 'Q', 'Q', 'Q', 'Q'},  // the node file stays as it was
    {"NODE1.LCK", 'Q', 'Q', 'Q', 'Q'},  // the node is not locked: the door runs on
};

bool EndsWith(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (toupper(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
  return true;
}

End Expected(const Op& op) {
  for (const FileRule& r : kRules) {
    if (!EndsWith(op.path, r.name_end)) continue;
    char c = op.kind == pc::DosCall::kOpen    ? r.open
             : op.kind == pc::DosCall::kRead  ? r.read
             : op.kind == pc::DosCall::kWrite ? r.write
             : op.kind == pc::DosCall::kClose ? r.close
                                              : 'Q';  // the node file's rename
    return c == 'F' ? End::kFatal : End::kQuiet;
  }
  ADD_FAILURE() << "no rule for " << op.path;
  return End::kQuiet;
}

// The door's BBS in the test directory: a caller on COM1 at 2400 bps through the
// UART driver (a memory wire), capture on, a string table, the welcome and chat
// screens, two node statistics files and a few users.
class FileFaultsTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("KOLTAN", dir.c_str(), 1);
    MakeBbs();
  }
  void TearDown() override {
    if (!saved_cwd_.empty()) (void)chdir(saved_cwd_.c_str());
    unsetenv("KOLTAN");
    MachineTest::TearDown();
  }

  void MakeBbs() {
    BbsConfig cfg;
    PutText(cfg.b(), 174, 255, dir);       // DataDir
    PutText(cfg.b(), 723, 121, dir);       // LogDir
    PutText(cfg.b(), 113, 60, dir);        // SystemDir
    PutText(cfg.b(), 4643 + 61, 60, dir);  // text directory of language 1
    cfg.bytes[856] = 2;                    // the UART driver
    cfg.bytes[857] = 1;                    // COM1
    PutInt32(cfg.b(), 858, 2400);
    cfg.bytes[862] = 'N';
    cfg.bytes[863] = 8;
    cfg.bytes[864] = 1;
    PutText(cfg.b(), 938, 60, "ATH0");
    cfg.SetScreenLines(0, true);
    WriteFile(dir + "/CONFIG.1", std::string(reinterpret_cast<const char*>(cfg.b()), BbsConfig::kSize));

    std::string drop(DropRecord::kSize, '\0');
    auto* d = reinterpret_cast<uint8_t*>(drop.data());
    PutText(d, 0, 30, "Caller");
    PutText(d, 31, 30, "Home");
    d[210] = 24;             // PageLength
    PutInt32(d, 368, 3600);  // TimeLeft
    d[400] = 1;              // Language
    PutText(d, 675, 8, "10:00:00");
    d[756] = 1;  // StatusLineOn
    d[757] = 1;  // CaptureOn
    PutText(d, 761, 3, "ANS");
    d[1118] = 1;  // DropNode
    WriteFile(dir + "/KOLDOOR.1", drop);

    std::string strings;
    for (int k = 1; k <= 200; ++k) {
      std::string rec(256, '\0');
      PutText(reinterpret_cast<uint8_t*>(rec.data()), 0, 255, "TEXT-" + std::to_string(k));
      strings += rec;
    }
    WriteFile(dir + "/STRS1.1", strings);
    WriteFile(dir + "/DOORALL.PCB", "@X0FWELCOME SCREEN for @USERNAME@\r\nSECOND LINE\r\n");
    WriteFile(dir + "/CHATSTAR.PCB", "CHAT START\r\n");
    WriteFile(dir + "/CHATEND.PCB", "CHAT END\r\n");
    WriteFile(dir + "/WORDWRAP.CFG", "teh the\r\n");
    WriteFile(dir + "/VELLOMAR.INI", "; colours\r\n@X0C\r\n@X1E\r\n");
    WriteFile(dir + "/USERS.DAT", toplist_testing::UsersBytes({{"Zap", "Zone", 500, 5, 0, 0, 3, 0},
                                                               {"Ace", "Space", 900, 9, 0, 0, 4, 0}}));
    WriteFile(dir + "/BBS1.DAT", toplist_testing::StatsBytes({10, 1, 2, 300, 400}));
    WriteFile(dir + "/BBS2.DAT", toplist_testing::StatsBytes({20, 3, 4, 500, 600}));
    // The node file as an earlier call left it.
    WriteFile(dir + "/NODE.1", OldNodeRecord());
  }

  static std::string OldNodeRecord() {
    std::string rec(106, '\0');
    PutText(reinterpret_cast<uint8_t*>(rec.data()), 0, 30, "Earlier Caller");
    rec[71] = 5;
    return rec;
  }

  // The sample door's caller, typed on the sysop's keyboard a second apart: a
  // name, no long text, a key at the pause, then at the menu the sysop's line chat
  // (F1, ended with Esc), the welcome screen again and back to the BBS (Q), or
  // the sysop's hang-up (Alt-H), whose shutdown writes the node file.
  void ScriptSampleCall() {
    const std::vector<uint16_t> keys = {'T', 'e', 'd', '\r', 'n', ' ', 0x3B00, 0x011B, 'W', sample_last_key_};
    uint64_t at = 1000;
    for (uint16_t k : keys) console->ScriptKey(at += 1000, k);
  }

  struct RunResult {
    int exit_code;
    std::string caller;            // what the caller received
    size_t caller_at_failure = 0;  // how much of it had come when the operation failed
    std::vector<Op> ops;
    std::vector<Op> after;  // the operations after the failed one
    bool failed = false;
    int error = 0;
    std::string screen;
    std::vector<std::string> notices;
    size_t capture_written = 0, log_written = 0;
    bool port_released = false;
  };

  // One whole run of `program` with operation `fail_at` failing (0: none). Leaves
  // the BBS directory as the run left it.
  RunResult RunOnce(int (*program)(), int fail_at, Fault fault) {
    clock->Set(pc::DateTime{2026, 12, 22, 10, 0, 0, 0});
    std::shared_ptr<pc::MemoryWire::Side> side = pc::AttachMemoryWire(machine.get(), 1, /*fossil=*/false);
    if (program == SampleDoorMain) ScriptSampleCall();
    const pc::InterruptHandler vector_before = pc::GetIntVec(kComVector);
    RunResult r;
    {
      FaultWatcher watcher(fail_at, fault, [&] { r.caller_at_failure = side->from_pc.size(); });
      r.exit_code = Run({"1"}, program);
      r.ops = watcher.ops();
      r.after = watcher.After();
      r.failed = watcher.failed();
      r.error = watcher.error();
      r.capture_written = watcher.BytesWrittenTo("KOLCAP.1");
      r.log_written = watcher.BytesWrittenTo("LOG1.TXT");
    }
    r.caller = side->from_pc;
    r.screen = testing_support::ScreenText();
    r.notices = console->notices;
    r.port_released = pc::GetIntVec(kComVector) == vector_before && (pc::InPort(kPicMask) & 0x10) != 0;
    return r;
  }

  // A fresh machine and BBS for the next run.
  void Fresh() {
    TearDown();
    SetUp();
    // Each run as the first one: the node's lock file not made yet.
    std::filesystem::remove(dir + "/NODE1.LCK");
  }

  // The files the door writes hold whole records and lines only.
  void CheckWrittenFiles(const RunResult& r) {
    // The old record or a whole new one.
    const std::string node = ReadFile(dir + "/NODE.1");
    ASSERT_TRUE(std::filesystem::exists(dir + "/NODE.1")) << "the node file is gone";
    if (node != OldNodeRecord()) {
      ASSERT_EQ(node.size(), 106u) << "the node file is half written";
      // The caller's handle, or none when the drop file could not be read.
      EXPECT_TRUE(node.substr(0, 7) == std::string("\x06" "Caller") || node[0] == 0) << node.substr(0, 7);
      EXPECT_TRUE(node[71] == 17 || node[71] == 0) << int(node[71]);
    }
    const std::string log = ReadFile(dir + "/LOG1.TXT");
    EXPECT_EQ(log.size(), r.log_written) << "the log holds a part of a failed write";
    static const std::regex kLogLine("([0-9]{2}:[0-9]{2}:[0-9]{2}  Sysop (started|ended) linechat\\.\r\n)*");
    EXPECT_TRUE(std::regex_match(log, kLogLine)) << log;
    const std::string capture = ReadFile(dir + "/KOLCAP.1");
    EXPECT_EQ(capture.size(), r.capture_written) << "the capture holds a part of a failed write";
  }

  bool Noticed(const RunResult& r, const std::string& text) {
    for (const std::string& n : r.notices)
      if (n.find(text) != std::string::npos) return true;
    return false;
  }

  // Fails every operation of a clean run of `program` in turn, each way it can
  // fail; `finished` tells from a run that went on whether the door reached its
  // end. Returns the number of runs made.
  int FaultLoop(int (*program)(), const std::function<bool(const RunResult&)>& finished) {
    const RunResult clean = RunOnce(program, 0, Fault::kError);
    EXPECT_EQ(clean.exit_code, 0);
    EXPECT_TRUE(finished(clean)) << clean.screen;
    EXPECT_TRUE(clean.port_released);
    CheckWrittenFiles(clean);
    const std::vector<Op> ops = clean.ops;
    int runs = 1;
    for (size_t n = 1; n <= ops.size(); ++n) {
      const Op& op = ops[n - 1];
      std::vector<Fault> ways = {Fault::kError};
      if (op.kind == pc::DosCall::kRead) ways.push_back(Fault::kShortRead);
      for (Fault way : ways) {
        Fresh();
        SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(ops.size()) + ": " +
                     faults::KindName(op.kind) + " " + op.path + (way == Fault::kShortRead ? " (short)" : ""));
        const RunResult r = RunOnce(program, static_cast<int>(n), way);
        ++runs;
        EXPECT_TRUE(r.failed) << "the run took another way before this operation";
        if (!r.failed) continue;
        EXPECT_TRUE(r.port_released) << "the comm port's receive handler outlived the program";
        CheckWrittenFiles(r);
        if (way == Fault::kShortRead) {
          // A short read is read on, or the record it cut is past the file's end.
          if (r.exit_code == 0) {
            EXPECT_EQ(r.caller, clean.caller) << "a short read changed what the caller saw";
          } else {
            EXPECT_EQ(r.exit_code, pc::kDosReadPastEnd);
          }
          continue;
        }
        if (op.kind == pc::DosCall::kLock && EndsWith(op.path, "NODE1.LCK")) {
          // The lock another program holds: this door does not start on the node.
          EXPECT_EQ(r.exit_code, 1);
          EXPECT_TRUE(Noticed(r, "Node 1 is in use by")) << r.screen;
          EXPECT_EQ(r.caller.size(), 0u) << "a refused door sent the caller something";
        } else if (Expected(op) == End::kFatal) {
          EXPECT_EQ(r.exit_code, r.error);
          EXPECT_TRUE(Noticed(r, "Runtime error " + std::to_string(r.error))) << r.screen;
          // No shutdown step, nothing logged, the caller not told.
          for (const Op& later : r.after) {
            EXPECT_FALSE(EndsWith(later.path, "NODE1.NEW")) << "the node file was written after a fatal error";
            EXPECT_FALSE(EndsWith(later.path, "LOG1.TXT")) << "the log was written after a fatal error";
          }
          EXPECT_EQ(r.caller.size(), r.caller_at_failure) << "the caller was sent something after a fatal error";
        } else {
          EXPECT_EQ(r.exit_code, 0);
          EXPECT_TRUE(finished(r)) << r.screen;
        }
      }
    }
    return runs;
  }

  uint16_t sample_last_key_ = 'Q';

 private:
  std::string saved_cwd_;
};

TEST_F(FileFaultsTest, EveryFileOperationOfTheTopListFailedInTurn) {
  const int runs = FaultLoop(VellomarMain, [](const RunResult& r) {
    return r.screen.find("cALL aGAIN sOON") != std::string::npos ||
           r.screen.find("\xFE File not found [") != std::string::npos;
  });
  std::printf("top list: %d runs\n", runs);
  EXPECT_GT(runs, 20);
}

TEST_F(FileFaultsTest, EveryFileOperationOfTheSampleDoorFailedInTurn) {
  const int runs =
      FaultLoop(SampleDoorMain, [this](const RunResult& r) {
        // Back to the BBS; or, when the configuration or the drop file could not
        // be opened and the caller has no time left, the door's end for that.
        return r.screen.find("See you soon!") != std::string::npos || Noticed(r, "\xFE Usertime expired");
      });
  std::printf("sample door: %d runs\n", runs);
  EXPECT_GT(runs, 40);
}

TEST_F(FileFaultsTest, EveryFileOperationOfTheSampleDoorEndedBySysopHangUpFailedInTurn) {
  sample_last_key_ = 0x2300;  // Alt-H
  const int runs = FaultLoop(SampleDoorMain, [this](const RunResult& r) {
    return Noticed(r, "\xFE Sysop hangup.") || Noticed(r, "\xFE Usertime expired");
  });
  std::printf("sample door ended by the sysop: %d runs\n", runs);
  EXPECT_GT(runs, 40);
}

// The clean sample door run reaches every kind of file the loop is for.
TEST_F(FileFaultsTest, TheSampleDoorRunUsesEveryFile) {
  const RunResult r = RunOnce(SampleDoorMain, 0, Fault::kError);
  ASSERT_EQ(r.exit_code, 0);
  auto touched = [&](const std::string& name, pc::DosCall::Kind kind) {
    for (const Op& op : r.ops)
      if (op.kind == kind && EndsWith(op.path, name)) return true;
    return false;
  };
  EXPECT_TRUE(touched("DOORALL.PCB", pc::DosCall::kRead));
  EXPECT_TRUE(touched("KOLCAP.1", pc::DosCall::kWrite));
  EXPECT_TRUE(touched("NODE1.NEW", pc::DosCall::kWrite));
  EXPECT_TRUE(touched("NODE1.NEW", pc::DosCall::kRename));
  EXPECT_TRUE(touched("LOG1.TXT", pc::DosCall::kWrite));
  EXPECT_EQ(ReadFile(dir + "/NODE.1").size(), 106u);
  EXPECT_NE(ReadFile(dir + "/LOG1.TXT").find("Sysop ended linechat.\r\n"), std::string::npos);
}

}  // namespace

}  // namespace vellomar
