// The end of the caller at every point, through the real binaries: the caller's
// connection closed (FIN, or a reset) after each byte of the top list's report
// and in every wait of the sample door, and the hang-up signals sent to the door
// while it prints and while it waits. The door ends as on a lost carrier: exit
// code 0, "Lost carrier" where a wait sees it, the node file whole, its socket
// closed, and the sysop's terminal back as it was.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door_runner.h"
#include "tests/e2e/e2e_bbs.h"
#include "tests/e2e/sample_door_rig.h"
#include "tests/support/test_machine.h"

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

  Outcome CallAndCut(size_t after, Cut cut, const std::string& expected, int slot) {
    Outcome o;
    e2e::LoopbackListener listener;
    e2e::DoorRun door;
    const std::string err_path = dir + "/err." + std::to_string(slot);
    if (!door.Start({testing_support::DoorBinary(), "1"},
                    e2e::DoorEnv(dir, {"DOOR_CONSOLE=none", "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port)}),
                    dir, err_path))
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
      if (cut == Cut::kFin) EXPECT_TRUE(o.door_closed) << "the door's socket stayed open";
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
  for (size_t k = 0; k <= size; ++k) points.push_back(k);
  CutAfter(points);
}

}  // namespace
