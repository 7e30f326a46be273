// A BEEP event through the real sample door, counted tone by tone: the sysop's
// seat on the door's console socket gets the speaker's count with every screen,
// so the test sees each tone (a terminal's bell rings at most twice a second and
// cannot tell a whole beep from a cut one). The event comes due while the sysop
// types a file name for Alt-V in the line chat and the caller has typed ahead; on
// a clock ten times as fast.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/seat_protocol.h"
#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

// The sysop's seat: the frames' speaker count and screen, and keys to type.
class Seat {
 public:
  ~Seat() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(const std::string& path) {
    for (int i = 0; i < 500 && fd_ < 0; ++i) {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        fd_ = fd;
      } else {
        close(fd);
        usleep(10000);
      }
    }
    return fd_ >= 0;
  }
  void Key(uint16_t bios_code) {
    std::vector<uint8_t> out;
    pc::AppendSeatKey(bios_code, &out);
    (void)!write(fd_, out.data(), out.size());
  }
  void Type(const std::string& text) {
    for (char c : text) Key(static_cast<uint16_t>(0x1000 | static_cast<uint8_t>(c)));
  }
  // Reads frames for `ms`, or until `until` holds.
  bool Pump(int ms, const std::function<bool(const Seat&)>& until = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (until && until(*this)) return true;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return until ? until(*this) : true;
      bytes_.insert(bytes_.end(), buf, buf + n);
      while (bytes_.size() >= pc::kSeatFrameSize) {
        pc::SeatHeader header;
        if (!pc::DecodeSeatHeader(bytes_.data(), &header) || header.kind != pc::kSeatFrame) return false;
        pc::VideoState screen;
        pc::DecodeSeatScreen(bytes_.data(), &screen);
        tones_ = screen.tones;
        text_.clear();
        for (size_t i = 0; i < pc::kScreenColumns * 25; ++i) text_ += static_cast<char>(screen.cells[i].ch);
        bytes_.erase(bytes_.begin(), bytes_.begin() + pc::kSeatFrameSize);
      }
    }
    return until ? until(*this) : true;
  }
  uint32_t tones() const { return tones_; }
  bool Shows(const std::string& text) const { return text_.find(text) != std::string::npos; }

 private:
  int fd_ = -1;
  std::vector<uint8_t> bytes_;
  uint32_t tones_ = 0;
  std::string text_;
};

TEST(BeepTonesTest, ABeepDueInTheChatsViewerPromptSoundsEveryTone) {
  const std::string now = TimeFromNow(0, true);
  if (now >= "23:54" || now < "00:06") GTEST_SKIP() << "too near midnight for the noted start";
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  MakeSampleBbs(dir);
  // The door's start noted three minutes ahead: its first look at the events runs
  // the BBS reset that reads EVENTS.1, and the beep comes two minutes of the
  // clock on (12 s or less at ten times the speed).
  testing_support::WriteBbsFile(
      "drop",
      R"({"Handle": "Caller", "Location": "Home Town", "Password": "SECRET", "PageLength": 24,
          "TimeLeft": 2000000000, "Security": 50, "ConfAccess": "A1", "Language": 1, "DoorStartTime": ")" +
          TimeFromNow(3, false) + R"(", "Graphics": "ANS", "DropNode": 1, "StatusLineOn": true})",
      dir + "/KOLDOOR.1");
  constexpr uint32_t kBeeps = 100;
  testing_support::WriteFile(dir + "/EVENTS.1", TimeFromNow(2, true) + " BEEP " + std::to_string(kBeeps) + "\r\n");
  LoopbackListener listener;
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const std::string koltan = "KOLTAN=" + dir, com = "DOOR_COM1=tcp:127.0.0.1:" + std::to_string(listener.port),
                      console = "DOOR_CONSOLE=socket:" + dir + "/node%n.sock";
    const char* env[] = {koltan.c_str(), com.c_str(), console.c_str(), "DOOR_CLOCK_RATE=10", "PATH=/usr/bin:/bin",
                         nullptr};
    const char* argv[] = {SAMPLEDOOR_BINARY, "1", nullptr};
    freopen("/dev/null", "w", stderr);
    execve(SAMPLEDOOR_BINARY, const_cast<char**>(argv), const_cast<char**>(env));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  TcpCaller caller;
  ASSERT_TRUE(caller.Accept(listener, 10000));
  CallerReachesMenu(caller);
  Seat seat;
  ASSERT_TRUE(seat.Connect(dir + "/node1.sock"));
  seat.Key(0x3B00);  // F1: the line chat
  ASSERT_TRUE(caller.WaitFor("CHAT START F1")) << caller.Plain();
  seat.Key(0x2F00);  // Alt-V
  ASSERT_TRUE(seat.Pump(5000, [](const Seat& s) { return s.Shows("Enter local filename to view:"); }));
  caller.Send("abcdef");
  // The event's minute comes 12 s after the start at the latest.
  const uint32_t before = seat.tones();
  while (std::chrono::steady_clock::now() < started + std::chrono::seconds(13)) seat.Pump(100);
  EXPECT_EQ(seat.tones(), before) << "a tone inside the prompt, which runs no event";
  seat.Type(dir + "/NEWS.PCB");
  seat.Key(0x1C0D);
  ASSERT_TRUE(caller.WaitFor("NEWS LINE TWO", 5000)) << caller.Plain();
  // A hundred beeps of 150 ms are 15 s of the door's clock, 1.5 s here; the count
  // stands still once they are over.
  uint32_t last = seat.tones();
  for (int still = 0; still < 30;) {
    seat.Pump(100);
    still = seat.tones() == last ? still + 1 : 0;
    last = seat.tones();
  }
  EXPECT_EQ(seat.tones() - before, kBeeps);
  seat.Key(0x2D00);  // Alt-X
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (kill(pid, 0) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
