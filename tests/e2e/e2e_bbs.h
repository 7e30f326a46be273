// A small BBS in a temporary directory, made with the bbsfile tool as a sysop
// would, and the report the door is expected to send for it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"

namespace vellomar {

namespace e2e {

// The users of the test BBS, in file order: a tie, a hidden user with the largest
// count, a handle other users' codes can't act in, a byte FFh (shown as a blank),
// texts longer than their columns.
inline const char* kUsersJson = R"([
  {"Handle": "Alice", "Location": "Wonderland", "MonthUpBytes": 1234567, "MonthUpFiles": 12, "Calls": 34,
   "MonthDownBytes": 10, "MonthDownFiles": 1},
  {"Handle": "Bob the Builder Jr", "Location": "Somewhere over the rainbow", "MonthUpBytes": 2147483647,
   "MonthUpFiles": 1234567, "Calls": 5, "MonthDownBytes": 5000, "MonthDownFiles": 2},
  {"Handle": "Hidden Harry", "Location": "Nowhere", "MonthUpBytes": 999999999, "Hidden": true, "Calls": 1},
  {"Handle": "Zero", "Location": "Void", "MonthUpBytes": 0, "Calls": 9},
  {"Handle": "Tie", "Location": "After Alice", "MonthUpBytes": 1234567, "MonthUpFiles": 3, "Calls": 7},
  {"Handle": "@HANGUP@", "Location": "@CLS@ @PAUSE@", "MonthUpBytes": 500, "MonthUpFiles": 1, "Calls": 2},
  {"Handle": "Nbsp\u00a0Guy", "Location": "\u00ab Quotes \u00bb", "MonthUpBytes": 42, "MonthUpFiles": 1, "Calls": 1}
])";

struct Bbs {
  std::string dir;
};

// How the node reaches its caller.
struct NodeLine {
  int driver = 0;  // 0 a local logon (speed 0), 1 FOSSIL, 2 UART
  int port = 1;
  int speed = 0;
};

inline std::string MakeTempDir() {
  char tmpl[] = "/tmp/vellomar-e2e-XXXXXX";
  char* d = mkdtemp(tmpl);
  return d ? d : "";
}

// Writes CONFIG.1, KOLDOOR.1, USERS.DAT, BBS1.DAT and BBS2.DAT into `dir`.
inline void MakeBbs(const std::string& dir, const NodeLine& line, bool status_line = false) {
  using testing_support::WriteBbsFile;
  std::string config = R"({"BoardName": "Test Board", "DataDir": ")" + dir + R"(", "LogDir": ")" + dir +
                       R"(", "SystemDir": ")" + dir + R"(", "CommDriver": )" + std::to_string(line.driver) +
                       R"(, "ComPort": )" + std::to_string(line.port) + R"(, "ConnectSpeed": )" +
                       std::to_string(line.speed) +
                       R"(, "Parity": "N", "DataBits": 8, "StopBits": 1, "HangupText": "ATH0",
                          "ScreenLines": [true, false, false, false, false, false]})";
  WriteBbsFile("config", config, dir + "/CONFIG.1");
  std::string drop = R"({"Handle": "Caller", "Location": "Home", "PageLength": 24, "TimeLeft": 3600,
                         "Graphics": "ANS", "DropNode": 1, "StatusLineOn": )" +
                     std::string(status_line ? "true" : "false") + "}";
  WriteBbsFile("drop", drop, dir + "/KOLDOOR.1");
  WriteBbsFile("users", kUsersJson, dir + "/USERS.DAT");
  WriteBbsFile("stats", R"({"StatCalls": 100, "StatUpFiles": 10, "StatDownFiles": 20,
                             "StatUpBytes": 1000000, "StatDownBytes": 2000000})",
               dir + "/BBS1.DAT");
  WriteBbsFile("stats", R"({"StatCalls": 100, "StatUpFiles": 5, "StatDownFiles": 7,
                             "StatUpBytes": 234567, "StatDownBytes": 1})",
               dir + "/BBS2.DAT");
}

// The ANSI sequence of a colour code for an ANSI caller.
inline std::string Ansi(const std::string& fg, const std::string& bg) { return "\x1b" + fg + bg + "m"; }

// The 22 report lines as plain text (what the screen shows), upload ranking.
inline std::vector<std::string> ExpectedScreenLines() {
  const std::string dash77(77, '-');
  std::vector<std::string> lines;
  lines.push_back("." + dash77 + ".");
  lines.push_back("|  #  hANDLE         gROUP/lOCATION              uPLOAD bYTES   fILES   cALLS |");
  lines.push_back("|" + dash77 + "|");
  lines.push_back("| o1. Bob the Builde Somewhere over the rainb : 2.147.483.647  34.567       5 |");
  lines.push_back("| o2. Alice          Wonderland               :     1.234.567      12      34 |");
  lines.push_back("| o3. Tie            After Alice              :     1.234.567       3       7 |");
  lines.push_back("| o4. @HANGUP@       @CLS@ @PAUSE@            :           500       1       2 |");
  lines.push_back("| o5. Nbsp\xFFGuy       \xAE Quotes \xAF               :            42       1       1 |");
  for (int p = 6; p <= 15; ++p) {
    std::string rank = p < 10 ? "o" + std::to_string(p) : std::to_string(p);
    lines.push_back("| " + rank + ".                                         :             0       0       0 |");
  }
  lines.push_back("|" + dash77 + "|");
  lines.push_back("| uP:       1.234.567 bYTES /      15 fILES   : vELLOMAR v1.o                 |");
  lines.push_back("| dOWN:     2.000.001 bYTES /      27 fILES   : cALLS:    200 cALL aGAIN sOON |");
  lines.push_back("`" + dash77 + "'");
  return lines;
}

// The bytes the caller receives for the report: each line's colour sequences and
// text, then `line_end`. The FFh byte of a handle is doubled when `telnet`.
inline std::string ExpectedCallerStream(const std::string& line_end, bool telnet = false) {
  const std::string s1 = Ansi("[0;34", ";40"), s2 = Ansi("[0;37", ";44"), s3 = Ansi("[0;36", ";44"),
                    s4 = Ansi("[0;37", ";40"), s5 = Ansi("[0;36", ";40"), s6 = Ansi("[0;35", ";40"),
                    s7 = Ansi("[0;37", ";40"), s8 = Ansi("[0;36", ";40"), s9 = Ansi("[0;35", ";40");
  std::vector<std::string> text = ExpectedScreenLines();
  std::string out;
  auto add = [&](const std::string& line) { out += line + line_end; };
  add("\x1b[2J\x1b[H" + s1 + text[0]);  // the screen cleared, the cursor home
  add(s1 + "|" + s2 + text[1].substr(1, 77) + s1 + "|");
  add(s1 + text[2]);
  for (int p = 1; p <= 15; ++p) {
    const std::string& t = text[static_cast<size_t>(2 + p)];
    std::string handle = t.substr(6, 14), location = t.substr(21, 24);
    if (telnet) {
      std::string doubled;
      for (char c : handle) {
        doubled += c;
        if (c == '\xFF') doubled += c;
      }
      handle = doubled;
    }
    add(s1 + "| " + s4 + t.substr(2, 2) + s1 + ". " + s5 + handle + " " + s6 + location + " " + s1 + ": " + s7 +
        t.substr(48, 13) + "  " + s8 + t.substr(63, 6) + "  " + s9 + t.substr(71, 6) + " " + s1 + "|");
  }
  add(s1 + text[18]);
  add(s1 + "|" + s2 + text[19].substr(1, 47) + s3 + text[19].substr(48, 30) + s1 + "|");
  add(s1 + "|" + s2 + text[20].substr(1, 47) + s3 + text[20].substr(48, 30) + s1 + "|");
  add(s1 + text[21] + Ansi("[0;37", ";40"));
  return out;
}

// The texts of a headless door's standard error. Every line must carry the time
// stamp, the program, one process id for the whole run and the node
// ("2026-12-24 10:17:30 vellomar[4711] node 3: text"); a line that does not fails
// the test. `node` is what the lines must name ("?" before there is a node).
inline std::vector<std::string> StderrTexts(const std::string& err, const std::string& node = "1",
                                            const std::string& program = "vellomar") {
  static const std::regex kLine(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) ([^\[ ]+)\[(\d+)\] node ([^:]+): (.*)$)");
  std::vector<std::string> texts;
  std::stringstream lines(err);
  std::string line, pid;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) {
      ADD_FAILURE() << "a standard error line without its stamp: \"" << line << "\"";
      continue;
    }
    EXPECT_EQ(m[2].str(), program) << line;
    EXPECT_EQ(m[4].str(), node) << line;
    if (pid.empty()) pid = m[3].str();
    EXPECT_EQ(m[3].str(), pid) << "one process writes every line: " << line;
    texts.push_back(m[5].str());
  }
  EXPECT_TRUE(err.empty() || err.back() == '\n') << "the last line is not ended";
  return texts;
}

// The same texts as one string, each followed by "\n".
inline std::string StderrText(const std::string& err, const std::string& node = "1",
                              const std::string& program = "vellomar") {
  std::string out;
  for (const std::string& t : StderrTexts(err, node, program)) out += t + "\n";
  return out;
}

// The door's environment for the test BBS.
inline std::vector<std::string> DoorEnv(const std::string& dir, std::vector<std::string> more = {}) {
  std::vector<std::string> env{"KOLTAN=" + dir};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A socket listening on a free loopback port, as the caller's side of a TCP line.
// With `small_receive_buffer` the accepted caller takes as little as the kernel
// allows before it reads.
struct LoopbackListener {
  int fd = -1;
  int port = 0;
  explicit LoopbackListener(bool small_receive_buffer = false) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (small_receive_buffer) {
      int small = 1;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LoopbackListener() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
};

// A test with the small BBS in its own temporary directory, removed afterwards.
class BbsTest : public ::testing::Test {
 protected:
  explicit BbsTest(NodeLine line = {}) : line_(line) {}
  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    MakeBbs(dir, line_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;

 private:
  NodeLine line_;
};

}  // namespace e2e

}  // namespace vellomar
