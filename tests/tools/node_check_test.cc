// `bbsfile check NODE` on a small BBS laid out as a sysop would, then spoiled the
// ways a new sysop spoils it: what each line says, in the order the door meets the
// files, and the exit code.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::WriteBbsFile;
using testing_support::WriteFile;

// Builds a small BBS on disk, runs `bbsfile check NODE` on it as a separate process and looks for
// the expected report lines in their order. SetUp lays out a sound BBS with MakeBbs; a test then
// spoils a file, a setting or a mount and calls Check with an environment that mostly starts from
// Mapped. Entry spells a two-line report entry exactly as the program prints it, and ExpectInOrder
// searches for such entries one after another. The paths root and bbs tie it together: the
// environment, the files and the expected host paths are all made from them, so they must be set
// before MakeBbs or Entry is used.
class NodeCheckTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root = dir + "/drive-c";
    bbs = root + "/BBS";
    MakeBbs();
  }
  // The BBS afresh: nodes 1 (local) and 2 (remote, UART on COM2).
  void MakeBbs() {
    // Deletes the whole drive first, so that nothing a former case removed or rewrote carries over
    // into the next one.
    std::filesystem::remove_all(root);
    for (const char* d : {"", "/DATA", "/LOGS", "/TEXT"}) std::filesystem::create_directories(bbs + d);
    // In the raw string the double backslash reaches the JSON text as it stands, and JSON reads it
    // as one: the configuration holds C:\BBS\DATA.
    const std::string common = R"("DataDir": "C:\\BBS\\DATA", "SystemDir": "C:\\BBS", "LogDir": "C:\\BBS\\LOGS",
                                  "LanguageDirs": ["C:\\BBS\\TEXT"])";
    WriteBbsFile("config", "{" + common + "}", bbs + "/CONFIG.1");
    // A ConnectSpeed other than 0 makes node 2 remote. CONFIG.1 leaves it out, and the check
    // reports that as ConnectSpeed 0, a local logon.
    WriteBbsFile("config", "{" + common + R"(, "ConnectSpeed": 38400, "CommDriver": 2, "ComPort": 2})",
                 bbs + "/CONFIG.2");
    WriteBbsFile("drop", R"({"Handle": "Caller", "Language": 1, "DropNode": 1})", bbs + "/DATA/KOLDOOR.1");
    WriteBbsFile("drop", R"({"Handle": "Caller", "Language": 1, "DropNode": 2})", bbs + "/DATA/KOLDOOR.2");
    WriteBbsFile("users", R"([{"Handle": "A"}])", bbs + "/DATA/USERS.DAT");
    WriteBbsFile("stats", R"({"StatCalls": 1})", bbs + "/DATA/BBS1.DAT");
    // 200 * 256 = 51200 zero bytes. The check reports a string table of this size as ok, so no
    // real texts are needed.
    WriteFile(bbs + "/STRS1.1", std::string(200 * 256, '\0'));
  }
  // The environment is taken by value: the setting added here stays out of the caller's list,
  // which a case table may still hold.
  ProcessResult Check(const std::string& node, std::vector<std::string> env) {
    env.push_back("DOOR_CONSOLE=none");
    return RunProcess({testing_support::BbsfileBinary(), "check", node}, env, dir);
  }
  // With drive C: on root, C:\BBS is root + "/BBS", the directory in bbs. Cases that need one of
  // the two settings absent write their own list instead.
  std::vector<std::string> Mapped() const { return {"DOOR_DRIVE_C=" + root, "KOLTAN=C:\\BBS"}; }
  // One entry of the report as it stands there.
  static std::string Entry(const std::string& status, const std::string& what, const std::string& dos,
                           const std::string& host) {
    // Pads the status to 8 and the label to 16 columns; with the two leading spaces that makes 26,
    // the indent that puts the arrow under the DOS path. resize would also cut a longer word, so a
    // label must stay within 16: "node statistics" has 15.
    std::string s = status, w = what;
    s.resize(8, ' ');
    w.resize(16, ' ');
    return "  " + s + w + dos + "\n" + std::string(26, ' ') + "-> " + host + "\n";
  }
  // Each part in order in `text`.
  static void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
    // The search goes on behind the end of the last match, so parts cannot overlap and a text
    // listed twice must appear twice. Other lines may stand between the parts. A failed ASSERT
    // leaves this helper alone; the calling test runs on.
    size_t from = 0;
    for (const std::string& p : parts) {
      size_t at = text.find(p, from);
      ASSERT_NE(at, std::string::npos) << "missing or out of order:\n" << p << "\nin:\n" << text;
      from = at + p.size();
    }
  }

  // root is the host directory that plays drive C:, bbs the BBS directory below it.
  std::string root, bbs;
};

TEST_F(NodeCheckTest, AGoodNodeShowsEveryPathAndItsHostPath) {
  // The entries marked absent, such as BBS2.DAT or EVENTS.1, are optional: the exit code stays 0.
  // Files the door makes itself count as ok before they exist.
  ProcessResult r = Check("1", Mapped());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ExpectInOrder(r.out, {
      "Node 1, KOLTAN=C:\\BBS\n",
      Entry("ok", "configuration", "C:\\BBS\\CONFIG.1", bbs + "/CONFIG.1"),
      Entry("ok", "drop file", "C:\\BBS\\DATA\\KOLDOOR.1", bbs + "/DATA/KOLDOOR.1"),
      Entry("ok", "user file", "C:\\BBS\\DATA\\USERS.DAT", bbs + "/DATA/USERS.DAT"),
      Entry("ok", "node statistics", "C:\\BBS\\DATA\\BBS1.DAT", bbs + "/DATA/BBS1.DAT"),
      Entry("absent", "node statistics", "C:\\BBS\\DATA\\BBS2.DAT", bbs + "/DATA/BBS2.DAT (not found)"),
      Entry("ok", "node file", "C:\\BBS\\DATA\\NODE.1", bbs + "/DATA/NODE.1 (the door creates it)"),
      Entry("ok", "node lock", "C:\\BBS\\DATA\\NODE1.LCK", bbs + "/DATA/NODE1.LCK (the door creates it)"),
      Entry("absent", "events", "C:\\BBS\\DATA\\EVENTS.1", bbs + "/DATA/EVENTS.1 (not found)"),
      Entry("ok", "string table", "C:\\BBS\\STRS1.1", bbs + "/STRS1.1"),
      Entry("absent", "conferences", "C:\\BBS\\CONFCFG.1", bbs + "/CONFCFG.1 (not found)"),
      Entry("absent", "word wrap", "C:\\BBS\\WORDWRAP.CFG", bbs + "/WORDWRAP.CFG (not found)"),
      Entry("ok", "activity log", "C:\\BBS\\LOGS\\LOG1.TXT", bbs + "/LOGS/LOG1.TXT (the door creates it)"),
      Entry("ok", "capture file", "C:\\BBS\\LOGS\\KOLCAP.1", bbs + "/LOGS/KOLCAP.1 (the door creates it)"),
      Entry("ok", "text dir 1*", "C:\\BBS\\TEXT", bbs + "/TEXT"),
      "Port:\n  ok      ConnectSpeed 0: a local logon, no port is opened\n",
      "Everything the door needs is there.\n",
  });
  // ExpectInOrder lets unlisted lines pass, so a stray MISSING has to be ruled out separately.
  EXPECT_EQ(r.out.find("MISSING"), std::string::npos);
}

// Each mistake is a MISSING line that says what to set or where it looked, and
// exit code 1; put right, the node checks out.
TEST_F(NodeCheckTest, MisconfiguredNodesAreShownBeforeACallerArrives) {
  namespace fs = std::filesystem;
  // The env and says lists are filled while the table is built, from root and bbs as SetUp left
  // them; spoil is merely stored and runs later in the loop. A problem count in says, such as "2
  // problem(s)" for the lost log directory, shows how many entries one mistake costs: the activity
  // log and the capture file both live there.
  const struct Case {
    std::string what, node;
    std::vector<std::string> env;
    std::function<void()> spoil;
    std::vector<std::string> says;
  } cases[] = {
      {"no KOLTAN", "1", {"DOOR_DRIVE_C=" + root}, [] {}, {"MISSING KOLTAN is not set"}},
      {"drive not mapped", "1", {"KOLTAN=C:\\BBS"}, [] {},
       {Entry("MISSING", "configuration", "C:\\BBS\\CONFIG.1", "drive C: is not mapped: set DOOR_DRIVE_C")}},
      {"configuration missing", "3", Mapped(), [] {},
       {Entry("MISSING", "configuration", "C:\\BBS\\CONFIG.3", bbs + "/CONFIG.3 (not found)")}},
      {"user file missing", "1", Mapped(), [&] { fs::remove(bbs + "/DATA/USERS.DAT"); },
       {Entry("ok", "drop file", "C:\\BBS\\DATA\\KOLDOOR.1", bbs + "/DATA/KOLDOOR.1"),
        Entry("MISSING", "user file", "C:\\BBS\\DATA\\USERS.DAT", bbs + "/DATA/USERS.DAT (not found)"),
        "1 problem(s)"}},
      {"drop file missing", "1", Mapped(), [&] { fs::remove(bbs + "/DATA/KOLDOOR.1"); },
       {Entry("MISSING", "drop file", "C:\\BBS\\DATA\\KOLDOOR.1", bbs + "/DATA/KOLDOOR.1 (not found)")}},
      {"log directory missing", "1", Mapped(), [&] { fs::remove_all(bbs + "/LOGS"); },
       {Entry("MISSING", "activity log", "C:\\BBS\\LOGS\\LOG1.TXT",
              bbs + "/LOGS/LOG1.TXT (DOOR_DRIVE_C=" + root + "): a directory on the way is missing"),
        "2 problem(s)"}},
      {"remote node without a wire", "2", Mapped(), [] {},
       {"ConnectSpeed 38400, CommDriver 2 (UART), ComPort 2\n", "UART at base 2F8h, IRQ 3",
        "MISSING COM2 answers there: DOOR_COM2 is not set"}},
      {"override that no port answers", "2", [&] {
         // The lambda is called on the spot, so the field holds the finished list: Mapped() plus a
         // wire on COM2. That wire does not help, because the override below moves the driver off
         // COM2's address.
         auto env = Mapped();
         env.push_back("DOOR_COM2=tcp:127.0.0.1:9");
         return env;
       }(),
       [&] {
         // BaseOverride is decimal text: 744 = 2 * 256 + 232 = 2E8h, COM4's address, although
         // ComPort says 2. COM4 raises IRQ 3 while IrqOverride asks for 5, so two MISSING lines
         // are due, one for the wire and one for the IRQ.
         WriteBbsFile("config", R"({"DataDir": "C:\\BBS\\DATA", "ConnectSpeed": 38400, "CommDriver": 2,
                                    "ComPort": 2, "IrqOverride": 5, "BaseOverride": "744"})",
                      bbs + "/CONFIG.2");
       },
       {"UART at base 2E8h, IRQ 5 (the configuration's BaseOverride \"744\"",
        "MISSING COM4 answers there: DOOR_COM4 is not set",
        "MISSING COM4 raises IRQ 3, the driver waits on IRQ 5: set DOOR_COM4_IRQ=5"}},
      {"FOSSIL turned off", "2", [&] {
         auto env = Mapped();
         env.push_back("DOOR_FOSSIL=off");
         // COM2 gets a wire here, so that the FOSSIL setting is what the report has to blame.
         env.push_back("DOOR_COM2=stdio");
         return env;
       }(),
       [&] {
         WriteBbsFile("config", R"({"DataDir": "C:\\BBS\\DATA", "ConnectSpeed": 38400, "CommDriver": 1, "ComPort": 2})",
                      bbs + "/CONFIG.2");
       },
       {"CommDriver 1 (FOSSIL)", "MISSING FOSSIL driver: DOOR_FOSSIL=off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rebuild must come before spoil: it would undo the damage if it ran after.
    MakeBbs();
    c.spoil();
    ProcessResult r = Check(c.node, c.env);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    ExpectInOrder(r.out, c.says);
  }
}

// The port lines of remote nodes set up right: a UART on its standard address,
// one moved by an override onto a port the sysop moved there too, and a FOSSIL.
TEST_F(NodeCheckTest, RemoteNodesWithTheirWires) {
  // config is a piece of JSON without braces, set into the common part below behind ConnectSpeed.
  // In the override case both sides name one address in different notations: DOOR_COM1_BASE=2E8 is
  // hexadecimal, BaseOverride "744" is decimal, and the IRQ is 5 on both.
  const struct Case {
    std::string what;
    std::vector<std::string> env;
    std::string config;
    std::vector<std::string> says;
  } cases[] = {
      {"UART", {"DOOR_COM2=tcp:127.0.0.1:9"}, R"("CommDriver": 2, "ComPort": 2)",
       {"UART at base 2F8h, IRQ 3 (COM2's standard address)", "ok      COM2 answers there: DOOR_COM2=tcp:127.0.0.1:9"}},
      {"UART override", {"DOOR_COM1=stdio", "DOOR_COM1_BASE=2E8", "DOOR_COM1_IRQ=5"},
       R"("CommDriver": 2, "ComPort": 1, "IrqOverride": 5, "BaseOverride": "744")",
       {"UART at base 2E8h, IRQ 5", "ok      COM1 answers there: DOOR_COM1=stdio"}},
      {"FOSSIL", {"DOOR_COM3=listen:127.0.0.1:2323"}, R"("CommDriver": 1, "ComPort": 3)",
       {"CommDriver 1 (FOSSIL), ComPort 3", "ok      FOSSIL port 3 (COM3): DOOR_COM3=listen:127.0.0.1:2323"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rewriting CONFIG.2 is enough between cases, as nothing else in the BBS changes. The speed
    // 19200 keeps the node remote, so that its port gets looked at.
    WriteBbsFile("config", R"({"DataDir": "C:\\BBS\\DATA", "SystemDir": "C:\\BBS", "LogDir": "C:\\BBS\\LOGS",
                               "ConnectSpeed": 19200, )" + c.config + "}",
                 bbs + "/CONFIG.2");
    std::vector<std::string> env = Mapped();
    env.insert(env.end(), c.env.begin(), c.env.end());
    ProcessResult r = Check("2", env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    ExpectInOrder(r.out, c.says);
    EXPECT_EQ(r.out.find("MISSING"), std::string::npos) << r.out;
  }
}

// What the door writes is tried as the door would write it: a data directory on
// a read-only file system, a log directory with no free space (each in a mount
// namespace of the test's own), and for a user who is not root a directory he may
// not write. Each is a WRONG line with its reason and exit code 1.
TEST_F(NodeCheckTest, WhatTheDoorWritesIsTriedAsTheDoorWouldWriteIt) {
  // Tries the same unshare options on a command that does nothing. Where the system refuses them
  // the whole test is skipped, the chmod part at the end included.
  if (RunProcess({"/usr/bin/unshare", "-rm", "/bin/true"}, {}, dir).exit_code != 0)
    GTEST_SKIP() << "no mount namespace for the test";
  std::vector<std::string> env = Mapped();
  // These runs start through unshare and not through Check, so the console setting has to be added
  // by hand.
  env.push_back("DOOR_CONSOLE=none");
  const struct Case {
    const char* what;
    // DATA is bound onto itself to become a mount of its own, which can turn read-only without the
    // rest of the BBS. The small tmpfs is filled until dd fails, which is the aim, hence the
    // "true" after it. Both mounts end with the namespace, so the BBS needs no rebuilding between
    // cases.
    std::string prepare;  // shell commands as root of the namespace; $1 is the BBS
    std::vector<std::string> says;
  } cases[] = {
      {"a read-only file system", "mount --bind \"$1/DATA\" \"$1/DATA\" && mount -o remount,bind,ro \"$1/DATA\"",
       {Entry("WRONG", "node file", "C:\\BBS\\DATA\\NODE.1",
              bbs + "/DATA/NODE.1 (cannot be written: the file system of " + bbs + "/DATA is mounted read-only)"),
        Entry("WRONG", "node lock", "C:\\BBS\\DATA\\NODE1.LCK",
              bbs + "/DATA/NODE1.LCK (cannot be written: the file system of " + bbs + "/DATA is mounted read-only)"),
        "2 problem(s)"}},
      {"no free space",
       "mount -t tmpfs -o size=64k none \"$1/LOGS\" && { dd if=/dev/zero of=\"$1/LOGS/FILLER\" bs=4k 2>/dev/null; true; }",
       {Entry("WRONG", "activity log", "C:\\BBS\\LOGS\\LOG1.TXT",
              bbs + "/LOGS/LOG1.TXT (cannot be written: no free space on the file system of " + bbs + "/LOGS)"),
        Entry("WRONG", "capture file", "C:\\BBS\\LOGS\\KOLCAP.1",
              bbs + "/LOGS/KOLCAP.1 (cannot be written: no free space on the file system of " + bbs + "/LOGS)"),
        "2 problem(s)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // After -c and the script, sh takes the next argument as $0, here bbsfile, and the one after
    // as $1, the BBS. exec keeps the check inside the namespace and makes its exit code the
    // result. If a mount fails, && stops the check from running, and the missing report fails the
    // test.
    ProcessResult r = RunProcess({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", c.prepare + " && exec \"$0\" check 1",
                                  testing_support::BbsfileBinary(), bbs},
                                 env, dir);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    ExpectInOrder(r.out, c.says);
  }
  // Permission bits do not hold root back, so as root this part would find a writable directory.
  if (getuid() != 0) {
    ASSERT_EQ(chmod((bbs + "/DATA").c_str(), 0555), 0);
    ProcessResult r = Check("1", Mapped());
    // Write permission returns before the results are looked at: were the run judged first, a
    // failed check could leave a directory whose files cannot be deleted.
    ASSERT_EQ(chmod((bbs + "/DATA").c_str(), 0755), 0);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    ExpectInOrder(r.out, {Entry("WRONG", "node file", "C:\\BBS\\DATA\\NODE.1",
                                bbs + "/DATA/NODE.1 (cannot be written: the directory " + bbs +
                                    "/DATA is read-only for this user)")});
  }
}

// A display file whose lines end in LF alone is named in a warning (the door
// runs its lines together); one with CR LF is not, and neither stops the node.
TEST_F(NodeCheckTest, DisplayFilesWithLfLineEndsAreFlagged) {
  // NOTES.TXT ends its lines in LF as NEWS.PCB does; its extension alone keeps it out of the
  // warnings.
  WriteFile(bbs + "/TEXT/NEWS.PCB", "first line\nsecond line\n");
  WriteFile(bbs + "/TEXT/GOOD.ANS", "first line\r\nsecond line\r\n");
  WriteFile(bbs + "/TEXT/NOTES.TXT", "not a display file\n");
  ProcessResult r = Check("1", Mapped());
  // A warning is not counted as a problem: the exit code stays 0 and the closing line still says
  // that everything is there.
  EXPECT_EQ(r.exit_code, 0) << r.out;
  ExpectInOrder(r.out, {Entry("ok", "text dir 1*", "C:\\BBS\\TEXT", bbs + "/TEXT"),
                        "  warning " + bbs + "/TEXT/NEWS.PCB: lines end in LF alone; the door runs them together "
                                             "(save it with CR LF)\n",
                        "Everything the door needs is there.\n"});
  EXPECT_EQ(r.out.find("GOOD.ANS"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("NOTES.TXT"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace vellomar
