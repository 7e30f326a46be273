#include "platform/terminal/console_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/terminal/console_none.h"
#include "platform/host/cp437.h"
#include "platform/terminal/seat_protocol.h"
#include "platform/host/terminal_guard.h"
#include "platform/cpu/seat_status.h"
#include "platform/terminal/tty_key_input.h"

namespace pc {
namespace {

constexpr int kMaxReadsPerPoll = 8;  // so that a flood of keys cannot hold the door
// Frames start at least this far apart: a door that prints fast changes its screen
// at every idle, and a frame for each would cost the door more than its printing;
// a change that comes sooner is sent when the gap is over (a timer wakes the door).
constexpr int64_t kFrameGapNs = 10'000'000;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Errno() { return std::strerror(errno); }

// The directory part of `path` ("." when there is none).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class SocketConsole : public Console {
 public:
  ~SocketConsole() override { Restore(); }

  bool Open(const std::string& path, int node, std::string* error);

  void Present(const VideoState& screen) override;
  void PollKeys(KeyboardState* keyboard) override;
  int InputFd() const override { return epoll_fd_; }
  void Notice(const std::string& cp437_line) override { WriteStderrLine(Cp437ToUtf8(cp437_line)); }
  void Restore() override;

 private:
  void Accept();
  void DropViewer();
  void Send(bool at_once = false);
  void WatchWritable(bool on);
  void ArmTimer(int64_t ns);

  std::string path_;
  int listen_fd_ = -1, epoll_fd_ = -1, viewer_fd_ = -1, timer_fd_ = -1;
  bool timer_armed_ = false;
  int64_t frame_started_ns_ = 0;  // when the last frame began to go out
  bool watching_writable_ = false;
  SeatListing listing_;
  VideoState screen_;
  bool have_screen_ = false;
  bool frame_due_ = false;         // the viewer has not seen the latest screen
  std::vector<uint8_t> sending_;   // the rest of a frame the socket took only part of
  size_t sent_ = 0;
  SeatKeyReader keys_;
  uint64_t status_sent_ = 0;  // SeatStatusChanges() when the last frame was made
  bool restored_ = false;
};

bool SocketConsole::Open(const std::string& path, int node, std::string* error) {
  listing_.node = node;
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    *error = "the console socket's path \"" + path + "\" is empty or too long";
    return false;
  }
  const std::string dir = DirectoryOf(path);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "the console socket's directory \"" + dir + "\" is not there";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = "the console socket's directory \"" + dir + "\" does not belong to this user";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *error = "the console socket's directory \"" + dir + "\" may be written by other users";
    return false;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // A socket left by a door that died is taken over; one a running door serves is not.
  struct stat old {};
  if (lstat(path.c_str(), &old) == 0) {
    if (!S_ISSOCK(old.st_mode)) {
      *error = "\"" + path + "\" is there and is no socket; the console socket is not made over it";
      return false;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) {
      *error = "another door serves its console on \"" + path + "\"";
      return false;
    }
    unlink(path.c_str());
  }
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *error = "the console socket cannot be made: " + Errno();
    return false;
  }
  // Owner-only from the start: never wider, not even for a moment.
  mode_t before = umask(0177);
  int bound = bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  umask(before);
  if (bound != 0) {
    errno = bind_errno;
    *error = "the console socket \"" + path + "\" cannot be made: " + Errno();
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  path_ = path;
  RemoveFileOnExit(path_.c_str());
  if (listen(listen_fd_, 4) != 0 || (epoll_fd_ = epoll_create1(EPOLL_CLOEXEC)) < 0) {
    *error = "the console socket \"" + path + "\" cannot be served: " + Errno();
    return false;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd_ < 0) {
    *error = "the console socket \"" + path + "\" cannot be served: " + Errno();
    return false;
  }
  ev.data.fd = timer_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, timer_fd_, &ev);
  return true;
}

void SocketConsole::Present(const VideoState& screen) {
  if (restored_) return;
  screen_ = screen;
  have_screen_ = true;
  ReadStatusRow(screen, &listing_);
  if (viewer_fd_ >= 0) {
    frame_due_ = true;
    Send();
  }
}

void SocketConsole::PollKeys(KeyboardState* keyboard) {
  if (restored_) return;
  // One look at what is ready, so that a door that idles often pays one call.
  epoll_event ready[4];
  const int count = epoll_wait(epoll_fd_, ready, 4, 0);
  bool peer = false, keys_came = false;
  for (int i = 0; i < count; ++i) {
    if (ready[i].data.fd == timer_fd_) {
      uint64_t expired = 0;
      if (read(timer_fd_, &expired, sizeof expired) == sizeof expired) timer_armed_ = false;
    } else if (ready[i].data.fd == listen_fd_) {
      peer = true;
    } else if (ready[i].data.fd == viewer_fd_) {
      keys_came = (ready[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0;
    }
  }
  for (int n = 0; keys_came && n < kMaxReadsPerPoll && viewer_fd_ >= 0; ++n) {
    uint8_t bytes[512];
    ssize_t got = recv(viewer_fd_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    if (got <= 0) {  // gone (a key cut off at the end is not typed)
      DropViewer();
      break;
    }
    std::vector<uint16_t> keys;
    const bool keys_only = keys_.Bytes(bytes, static_cast<size_t>(got), &keys);
    // The whole keys count, as typed keys do; the buffer holds as many as the tty
    // console's keyboard would.
    for (uint16_t k : keys)
      if (keyboard->buffer.size() < TtyKeyInput::kMaxBufferedKeys) keyboard->buffer.push_back(k);
    if (!keys_only) {
      DropViewer();  // not keys of ours: that viewer goes, the caller notices nothing
      break;
    }
  }
  // After the viewer's bytes: a sysop who closed one terminal and attaches from
  // another finds the seat free although both came in one look.
  if (peer) Accept();
  // What the door said of its call changed (a wait began, a key came): the viewer
  // learns it with a frame, as it learns a change of the screen.
  if (viewer_fd_ >= 0 && SeatStatusChanges() != status_sent_) frame_due_ = true;
  if (frame_due_ || sent_ < sending_.size()) Send();
}

// A peer that asks: taken as the viewer, told that the seat is taken, or refused.
void SocketConsole::Accept() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    std::vector<uint8_t> answer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !SeatPeerAllowed(cred.uid, geteuid())) {
      answer = EncodeSeatText(kSeatRefused, SeatListing{}, "This door belongs to another user.");
    } else if (viewer_fd_ >= 0) {
      answer = EncodeSeatText(kSeatBusy, listing_,
                              "Another sysop is attached to node " + std::to_string(listing_.node) + ".");
    } else {
      viewer_fd_ = fd;
      keys_ = SeatKeyReader();
      sending_.clear();
      sent_ = 0;
      frame_due_ = true;
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = fd;
      epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
      watching_writable_ = false;
      Send(/*at_once=*/true);  // the screen as it stands
      continue;
    }
    ssize_t ignored = send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    close(fd);
  }
}

void SocketConsole::DropViewer() {
  if (viewer_fd_ < 0) return;
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, viewer_fd_, nullptr);
  close(viewer_fd_);
  viewer_fd_ = -1;
  sending_.clear();
  sent_ = 0;
  frame_due_ = false;
  watching_writable_ = false;
}

// The latest screen to the viewer, as far as its socket takes it without waiting.
// A frame begun is finished first (the stream must stay whole), then the newest
// screen follows; the screens in between are never sent. `at_once`: not held
// back by the gap between frames (a viewer's first screen, the door's last).
void SocketConsole::Send(bool at_once) {
  if (viewer_fd_ < 0) return;
  for (;;) {
    if (sent_ >= sending_.size()) {
      if (!frame_due_) break;
      const int64_t now = SteadyNs();
      if (!at_once && now - frame_started_ns_ < kFrameGapNs) {
        ArmTimer(kFrameGapNs - (now - frame_started_ns_));
        break;
      }
      at_once = false;
      frame_started_ns_ = now;
      listing_.status = CurrentSeatStatus();
      listing_.idle_seconds = SeatIdleSeconds();
      status_sent_ = SeatStatusChanges();
      EncodeSeatFrame(have_screen_ ? screen_ : VideoState{}, listing_, &sending_);
      sent_ = 0;
      frame_due_ = false;
    }
    ssize_t n = send(viewer_fd_, sending_.data() + sent_, sending_.size() - sent_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    if (n <= 0) {
      DropViewer();
      return;
    }
    sent_ += static_cast<size_t>(n);
  }
  // Only a socket that took part of a frame is waited on; a frame held back by
  // the gap waits for the timer.
  WatchWritable(sent_ < sending_.size());
}

void SocketConsole::ArmTimer(int64_t ns) {
  if (timer_armed_) return;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  timer_armed_ = timerfd_settime(timer_fd_, 0, &when, nullptr) == 0;
}

// While the viewer's socket is full, the door's idle wait also wakes when it
// takes more.
void SocketConsole::WatchWritable(bool on) {
  if (on == watching_writable_ || viewer_fd_ < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
  ev.data.fd = viewer_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, viewer_fd_, &ev);
  watching_writable_ = on;
}

void SocketConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (viewer_fd_ >= 0) {
    // The last screen as the door leaves it, when the socket takes it now.
    frame_due_ = true;
    Send(/*at_once=*/true);
  }
  DropViewer();
  if (!path_.empty()) {
    unlink(path_.c_str());
    ForgetFileOnExit();
  }
  if (listen_fd_ >= 0) close(listen_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (timer_fd_ >= 0) close(timer_fd_);
  listen_fd_ = epoll_fd_ = timer_fd_ = -1;
}

}  // namespace

std::string SocketPathFor(const std::string& pattern, const std::string& node) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'n') {
      out += node;
      ++i;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool SeatPeerAllowed(unsigned peer_uid, unsigned own_uid) { return peer_uid == own_uid || peer_uid == 0; }

std::unique_ptr<Console> NewSocketConsoleForNode(const std::string& path, int node, std::string* error) {
  auto console = std::make_unique<SocketConsole>();
  if (!console->Open(path, node, error)) return nullptr;
  return console;
}

std::unique_ptr<Console> NewSocketConsole(const std::string& pattern, std::string* error) {
  const std::string node = NodeNumberText();
  if (pattern.find("%n") != std::string::npos && node == "?") {
    *error = "the console socket's path \"" + pattern + "\" names the node (%n), but argument 1 is no node number";
    return nullptr;
  }
  auto console = std::make_unique<SocketConsole>();
  if (!console->Open(SocketPathFor(pattern, node), node == "?" ? 0 : std::stoi(node), error)) return nullptr;
  return console;
}

}  // namespace pc
