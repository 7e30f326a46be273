// The end of the caller at every point, through the real binaries: the caller's
// connection closed (FIN, or a reset) after each byte of the top list's report
// and in every wait of the sample door, and the hang-up signals sent to the door
// while it prints and while it waits. The door ends as on a lost carrier: exit
// code 0, "Lost carrier" where a wait sees it, the node file whole, its socket
// closed, and the sysop's terminal back as it was.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;

// How the caller leaves.
enum class Cut { kFin, kReset };
const char* CutName(Cut c) { return c == Cut::kFin ? "FIN" : "RST"; }

// The caller's end of one call: accepted from a listener of its own.
class Caller {
 public:
  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }
  bool Accept(const e2e::LoopbackListener& listener, int timeout_ms) {
    pollfd p{listener.fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return false;
    fd_ = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    return fd_ >= 0;
  }
  // Reads until `total` bytes have come (or the door closes, or timeout_ms).
  bool ReadUpTo(size_t total, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got_.size() < total && !eof_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) != 1) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, std::min(sizeof buf, total - got_.size()), 0);
      if (n <= 0) {
        eof_ = true;
        break;
      }
      got_.append(buf, static_cast<size_t>(n));
    }
    return got_.size() >= total;
  }
  // Reads until nothing has come for quiet_ms (or the door closes, or timeout_ms).
  void ReadUntilQuiet(int quiet_ms, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!eof_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) != 1) return;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        eof_ = true;
        return;
      }
      got_.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads until `text` has come (colour sequences and all, as sent).
  bool ReadUntil(const std::string& text, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got_.find(text) == std::string::npos) {
      if (eof_ || std::chrono::steady_clock::now() > deadline) return false;
      ReadUpTo(got_.size() + 1, 200);
    }
    return true;
  }
  // Reads everything until the door closes the connection.
  bool ReadToEnd(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!eof_ && std::chrono::steady_clock::now() < deadline) ReadUpTo(got_.size() + 65536, 100);
    return eof_;
  }
  void Send(const std::string& bytes) { (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // FIN: the caller's side is shut for sending and the caller reads on, to see
  // the door close its side. Reset: the connection is dropped at once.
  void Leave(Cut cut) {
    if (cut == Cut::kFin) {
      shutdown(fd_, SHUT_WR);
      return;
    }
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd_);
    fd_ = -1;
  }
  const std::string& got() const { return got_; }
  bool eof() const { return eof_; }

 private:
  int fd_ = -1;
  std::string got_;
  bool eof_ = false;
};

std::string Tail(const std::string& s, size_t n = 400) { return s.size() > n ? s.substr(s.size() - n) : s; }

// The caller's XOFF, sent as the call begins: true when it held the door before
// `not_before` went out (the door, which starts printing as soon as it has read
// its files, may have printed that much before it read the caller's line).
bool HeldAtTheStart(Caller* caller, const std::string& not_before) {
  caller->Send("\x13");
  caller->ReadUntilQuiet(150, 5000);  // what the door sent before it saw the XOFF
  const size_t held = caller->got().size();
  caller->ReadUpTo(held + 1, 200);
  return caller->got().size() == held && caller->got().find(not_before) == std::string::npos;
}

// The top list on a UART node over TCP, cut after each byte of its report.
class TopListCutTest : public e2e::BbsTest {
 protected:
  TopListCutTest() : e2e::BbsTest({2, 1, 38400}) {}

  struct Outcome {
    int exit_code = -2;
    bool prefix = false;     // what came before the cut is the report's beginning
    bool whole_prefix = false;  // and everything that came is part of the report
    bool door_closed = false;   // FIN: the door closed its side after the caller's FIN
    std::string err;
  };

  // The BBS of the pool's thread that asks: made on its first call.
  std::string WorkersBbs() {
    thread_local std::string own;
    thread_local std::string made_in;
    if (made_in != dir) {
      static std::atomic<int> workers{0};
      own = dir + "/bbs" + std::to_string(workers++);
      std::filesystem::create_directory(own);
      e2e::MakeBbs(own, {2, 1, 38400});
      made_in = dir;
    }
    return own;
  }

  Outcome CallAndCut(size_t after, Cut cut, const std::string& expected, int slot) {
    Outcome o;
    e2e::LoopbackListener listener;
    e2e::DoorRun door;
    // One door at a time on a node: the calls that run at once each have a BBS
    // of their own.
    const std::string bbs = WorkersBbs();
    const std::string err_path = dir + "/err." + std::to_string(slot);
    if (!door.Start({testing_support::DoorBinary(), "1"},
                    e2e::DoorEnv(bbs, {"DOOR_CONSOLE=none", "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port)}),
                    bbs, err_path))
      return o;
    Caller caller;
    if (!caller.Accept(listener, 10000)) return o;
    caller.ReadUpTo(after, 10000);
    o.prefix = caller.got() == expected.substr(0, after);
    caller.Leave(cut);
    if (cut == Cut::kFin) o.door_closed = caller.ReadToEnd(10000);
    o.exit_code = door.Wait(10000);
    o.whole_prefix = expected.compare(0, caller.got().size(), caller.got()) == 0;
    o.err = ReadFile(err_path);
    return o;
  }

  // Cuts after each of the given byte counts, both ways, a few calls at a time.
  void CutAfter(const std::vector<size_t>& points) {
    const std::string expected = e2e::ExpectedCallerStream("\n\r");
    const int calls = static_cast<int>(points.size()) * 2;
    std::vector<Outcome> outcomes(static_cast<size_t>(calls));
    e2e::RunInPool(calls, [&](int i) {
      outcomes[static_cast<size_t>(i)] =
          CallAndCut(points[static_cast<size_t>(i / 2)], i % 2 ? Cut::kReset : Cut::kFin, expected, i);
    });
    int bad = 0;
    for (int i = 0; i < calls && bad < 5; ++i) {
      const Outcome& o = outcomes[static_cast<size_t>(i)];
      const Cut cut = i % 2 ? Cut::kReset : Cut::kFin;
      SCOPED_TRACE(std::string(CutName(cut)) + " after byte " + std::to_string(points[static_cast<size_t>(i / 2)]) +
                   " of " + std::to_string(expected.size()));
      const bool ok = o.exit_code == 0 && o.prefix && o.whole_prefix && (cut == Cut::kReset || o.door_closed);
      EXPECT_EQ(o.exit_code, 0) << Tail(o.err);
      EXPECT_TRUE(o.prefix) << "the caller's bytes before the cut are not the report's beginning";
      EXPECT_TRUE(o.whole_prefix) << "the door sent something that is not the report";
      if (cut == Cut::kFin) {
        EXPECT_TRUE(o.door_closed) << "the door's socket stayed open";
      }
      if (!ok) ++bad;
    }
    std::printf("%d calls cut after %zu points of a %zu-byte report\n", calls, points.size(), expected.size());
  }
};

// A few thousand calls: they run a few at a time, each door on a connection of
// its own.
TEST_F(TopListCutTest, CallerLeavesAfterEveryByteOfTheReport) {
  const size_t size = e2e::ExpectedCallerStream("\n\r").size();
  std::vector<size_t> points;
  // From the first byte on: a caller who resets the connection before the door
  // has seen it open is a line that never came up (the door ends with 1).
  for (size_t k = 1; k <= size; ++k) points.push_back(k);
  CutAfter(points);
}


// The sample door on a UART node over TCP, headless: the caller's answers lead
// it to one of its waits.
struct Wait {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;  // send this, then read until that
};
const std::vector<Wait>& SampleDoorWaits() {
  static const std::vector<Wait> waits = {
      {"first question", {{"", "What shall the door call you?"}}},
      {"yes/no", {{"", "What shall the door call you?"}, {"Tester\r", "(Y/n)? \x1B[0;37;40m"}}},
      {"more prompt",
       {{"", "What shall the door call you?"}, {"Tester\r", "Read the door's long text"}, {"y", e2e::kMorePrompt}}},
      {"pause prompt",
       {{"", "What shall the door call you?"}, {"Tester\r", "Read the door's long text"}, {"n", e2e::kPausePrompt}}},
      {"menu",
       {{"", "What shall the door call you?"},
        {"Tester\r", "Read the door's long text"},
        {"n", e2e::kPausePrompt},
        {" ", "Your choice:"}}},
  };
  return waits;
}

// The door's last notice for the sysop (the line before the one that says how
// the run ended), without its stamp.
std::string LastLine(const std::string& err) {
  const std::vector<std::string> texts = e2e::StderrTexts(err, "1", "sampledoor");
  if (texts.size() < 2) return "";
  EXPECT_EQ(texts.back().rfind("ended: ", 0), 0u) << texts.back();
  return texts[texts.size() - 2];
}

class SampleDoorEndTest : public ::testing::Test {
 protected:
  struct Call {
    std::string dir;
    e2e::LoopbackListener listener;
    e2e::DoorRun door;
    Caller caller;
    bool started = false;
  };
  void TearDown() override {
    for (const std::string& d : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
  // A BBS of its own for each call: every call writes its node file.
  std::unique_ptr<Call> StartCall() {
    auto c = std::make_unique<Call>();
    c->dir = e2e::MakeTempDir();
    dirs_.push_back(c->dir);
    e2e::MakeSampleBbs(c->dir);
    c->started = c->door.Start(
        {SAMPLEDOOR_BINARY, "1"},
        e2e::DoorEnv(c->dir, {"DOOR_CONSOLE=none", "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(c->listener.port)}),
        c->dir, c->dir + "/err") &&
                 c->caller.Accept(c->listener, 10000);
    return c;
  }
  // Plays the steps of `wait`; true when the door reached it.
  static bool Reach(Call* c, const Wait& wait) {
    for (const auto& [send, until] : wait.steps) {
      if (!send.empty()) c->caller.Send(send);
      if (!c->caller.ReadUntil(until, 10000)) return false;
    }
    return true;
  }
  // The node file says the node is idle again, whole.
  static void ExpectIdleNodeFile(const Call& c) {
    const std::string node = ReadFile(c.dir + "/NODE.1");
    ASSERT_EQ(node.size(), 106u);
    EXPECT_EQ(node.substr(0, 7), std::string("\x06" "Caller"));
    EXPECT_EQ(node[71], 0);
  }
  // Ended as on a lost carrier: exit code 0, the closing lines and the reason,
  // the node file idle, the door's side of the connection closed.
  static void ExpectLostCarrierEnd(Call* c, int exit_code) {
    EXPECT_EQ(exit_code, 0) << (c->door.signalled() ? "killed by a signal" : "");
    const std::string err = ReadFile(c->dir + "/err");
    EXPECT_NE(err.find(": \xE2\x96\xA0 Closing Comport.\n"), std::string::npos) << Tail(err);
    EXPECT_EQ(LastLine(err), "\xE2\x96\xA0 Lost carrier") << Tail(err);
    ExpectIdleNodeFile(*c);
  }

 private:
  std::vector<std::string> dirs_;
};

// One call a row: the wait (its place in SampleDoorWaits) and how the caller leaves.
class CallerLeavesTest : public SampleDoorEndTest, public testing::WithParamInterface<std::tuple<size_t, Cut>> {};

TEST_P(CallerLeavesTest, InTheWait) {
  const Wait& wait = SampleDoorWaits()[std::get<0>(GetParam())];
  const Cut cut = std::get<1>(GetParam());
  auto c = StartCall();
  ASSERT_TRUE(c->started);
  ASSERT_TRUE(Reach(c.get(), wait)) << Tail(c->caller.got());
  const size_t before = c->caller.got().size();
  c->caller.Leave(cut);
  if (cut == Cut::kFin) {
    EXPECT_TRUE(c->caller.ReadToEnd(10000)) << "the door's socket stayed open";
    // A caller who shut its side may still read until the door drops the line:
    // nothing more is sent but the rest of the prompt (its blank and colour)
    // and the modem's hang-up.
    std::string after = c->caller.got().substr(before);
    const std::string hang_up = "ATH0\r\r";
    if (after.size() >= hang_up.size() && after.compare(after.size() - hang_up.size(), hang_up.size(), hang_up) == 0)
      after.resize(after.size() - hang_up.size());
    EXPECT_TRUE(std::regex_match(after, std::regex("( |\x1b\\[[0-9;]*m)*"))) << testing::PrintToString(after);
  }
  ExpectLostCarrierEnd(c.get(), c->door.Wait(10000));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWait, CallerLeavesTest,
    testing::Combine(testing::Range<size_t>(0, SampleDoorWaits().size()), testing::Values(Cut::kFin, Cut::kReset)),
    [](const testing::TestParamInfo<CallerLeavesTest::ParamType>& row) {
      std::string name = std::string(SampleDoorWaits()[std::get<0>(row.param)].name) + "_" +
                         CutName(std::get<1>(row.param));
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// SIGHUP, SIGTERM and SIGINT are the line's end: in a wait the door ends at once
// as on a lost carrier; while printing (its welcome, held by the caller's XOFF
// from the start of the call) it prints on into the dropped line up to its first
// wait, and ends there. One call a row: the signal, and whether the door prints
// or waits when it comes.
class SampleDoorSignalTest : public SampleDoorEndTest, public testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(SampleDoorSignalTest, EndsTheCallAsALostCarrier) {
  const int sig = std::get<0>(GetParam());
  const bool printing = std::get<1>(GetParam());
  auto c = StartCall();
  ASSERT_TRUE(c->started);
  if (printing) {
    bool held = HeldAtTheStart(&c->caller, "call you? \x1B[0;37;40m");
    for (int attempt = 0; attempt < 10 && !held; ++attempt) {
      c->caller.Leave(Cut::kReset);
      c->door.Wait(10000);
      c = StartCall();
      ASSERT_TRUE(c->started);
      held = HeldAtTheStart(&c->caller, "call you? \x1B[0;37;40m");
    }
    ASSERT_TRUE(held) << "the door never held at the XOFF before its first wait";
  } else {
    ASSERT_TRUE(Reach(c.get(), SampleDoorWaits()[1]));  // the yes/no question
  }
  c->door.Signal(sig);
  EXPECT_TRUE(c->caller.ReadToEnd(10000)) << "the door's socket stayed open";
  ExpectLostCarrierEnd(c.get(), c->door.Wait(10000));
}

INSTANTIATE_TEST_SUITE_P(WaitingAndPrinting, SampleDoorSignalTest,
                         testing::Combine(testing::Values(SIGHUP, SIGTERM, SIGINT), testing::Bool()),
                         [](const testing::TestParamInfo<SampleDoorSignalTest::ParamType>& row) {
                           const int sig = std::get<0>(row.param);
                           return std::string(sig == SIGHUP ? "Sighup" : sig == SIGTERM ? "Sigterm" : "Sigint") +
                                  (std::get<1>(row.param) ? "WhilePrinting" : "WhileWaiting");
                         });

// SIGPIPE is not the line's end (a write that fails tells the door its line is
// gone): the call goes on.
TEST_F(SampleDoorEndTest, SigpipeLeavesTheCallOn) {
  for (bool printing : {false, true}) {
    SCOPED_TRACE(printing ? "while printing" : "while waiting");
    auto c = StartCall();
    ASSERT_TRUE(c->started);
    if (printing) {
      // Held by the XOFF (the line went quiet), then the signal: it is pending
      // at the door before the XON is sent.
      c->caller.Send("\x13");
      c->caller.ReadUntilQuiet(150, 5000);
      c->door.Signal(SIGPIPE);
      c->caller.Send("\x11");
      ASSERT_TRUE(Reach(c.get(), SampleDoorWaits()[1]));
    } else {
      ASSERT_TRUE(Reach(c.get(), SampleDoorWaits()[1]));
      c->door.Signal(SIGPIPE);  // pending at the door before the answer is sent
    }
    c->caller.Send("n");
    ASSERT_TRUE(c->caller.ReadUntil(e2e::kPausePrompt, 10000)) << Tail(c->caller.got());
    c->caller.Send(" ");
    ASSERT_TRUE(c->caller.ReadUntil("Your choice:", 10000));
    c->caller.Send("q");
    ASSERT_TRUE(c->caller.ReadUntil("See you soon!", 10000));
    EXPECT_TRUE(c->caller.ReadToEnd(10000));
    EXPECT_EQ(c->door.Wait(10000), 0);
  }
}

// The top list held in the middle of its report by the caller's XOFF: a hang-up
// signal ends the report into the dropped line, and the door closes as after any
// report (it has no wait in which to see the carrier gone): exit code 0, its
// socket closed, nothing but the report's beginning sent.
TEST_F(TopListCutTest, HangUpSignalsWhilePrinting) {
  const std::string expected = e2e::ExpectedCallerStream("\n\r");
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    e2e::LoopbackListener listener;
    std::unique_ptr<e2e::DoorRun> door;
    std::unique_ptr<Caller> caller;
    bool held = false;
    for (int attempt = 0; attempt < 10 && !held; ++attempt) {
      door = std::make_unique<e2e::DoorRun>();
      ASSERT_TRUE(door->Start(
          {testing_support::DoorBinary(), "1"},
          e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port)}), dir,
          dir + "/err"));
      caller = std::make_unique<Caller>();
      ASSERT_TRUE(caller->Accept(listener, 10000));
      held = HeldAtTheStart(caller.get(), expected.substr(expected.size() - 20));
    }
    ASSERT_TRUE(held) << "the door never held at the XOFF";
    const size_t at_signal = caller->got().size();
    door->Signal(sig);
    if (sig == SIGPIPE) {
      // Not the line's end: the report goes on after XON, whole (the signal is
      // pending at the door before the XON is sent).
      caller->Send("\x11");
      EXPECT_TRUE(caller->ReadToEnd(10000));
      EXPECT_EQ(caller->got(), expected);
    } else {
      EXPECT_TRUE(caller->ReadToEnd(10000)) << "the door's socket stayed open";
      EXPECT_EQ(caller->got(), expected.substr(0, at_signal)) << "the door sent on into a line it was told is gone";
    }
    EXPECT_EQ(door->Wait(10000), 0) << Tail(ReadFile(dir + "/err"));
  }
}

// The BBS hands the caller over on standard input and output (pipes): a hang-up
// signal in a wait ends the door as on a lost carrier there too.
TEST_F(SampleDoorEndTest, HangUpSignalOnAPipeLine) {
  const std::string bbs = e2e::MakeTempDir();
  e2e::MakeSampleBbs(bbs);
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
  e2e::DoorRun door;
  ASSERT_TRUE(door.Start({SAMPLEDOOR_BINARY, "1"}, e2e::DoorEnv(bbs, {"DOOR_CONSOLE=none", "DOOR_COM1=stdio"}), bbs,
                         bbs + "/err", to_door[0], from_door[1]));
  close(to_door[0]);
  close(from_door[1]);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.find("call you? ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{from_door[0], POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    char buf[4096];
    const ssize_t n = read(from_door[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(got.find("call you? "), std::string::npos) << got;
  door.Signal(SIGTERM);
  const int code = door.Wait(10000);
  EXPECT_EQ(code, 0);
  const std::string err = ReadFile(bbs + "/err");
  EXPECT_EQ(LastLine(err), "\xE2\x96\xA0 Lost carrier") << Tail(err);
  EXPECT_EQ(ReadFile(bbs + "/NODE.1").size(), 106u);
  close(to_door[1]);
  close(from_door[0]);
  std::error_code ec;
  std::filesystem::remove_all(bbs, ec);
}

}  // namespace

}  // namespace vellomar
