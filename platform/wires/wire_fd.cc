// The wire on descriptors the door was given: `fd:N` (the BBS hands over its
// socket or terminal) and `stdio` (the BBS redirects the caller to standard input
// and output). The door's own TCP connections run on the same wire (wire_tcp.cc).
//
// The wire works on its own copies of the descriptors and never waits: sockets
// are used with MSG_DONTWAIT, other descriptors get O_NONBLOCK, which is given
// back at Close. A terminal is set raw for the run and restored at Close (and by
// the terminal guard if the program dies). Carrier is on while the connection is
// open: an error on reading, a broken pipe or reset on writing, or a hang-up seen
// by poll() takes it away.
//
// End of input alone does not: a caller who half-closes the connection (a script
// that sends its keys and then shuts its side), or standard input from /dev/null,
// still gets everything the door prints. Once input has ended the read descriptor
// is no longer offered to the idle wait (it would be readable for ever), and the
// carrier stays while the door keeps its output moving. A door that waits for a
// key sends nothing, and on TCP a caller who hung up looks the same as one who
// half-closed until something is written; so when input has ended and nothing has
// gone out for a quiet time, the carrier is off (nothing can answer the door any
// more) until output moves again. The quiet time is short (kQuietWaitingMs) once
// the door waits (the machine idles, Flush) with nothing gone out since, so that
// a caller's hang-up frees the node at once; while the door works without waiting
// (a report that takes long to make, keys the caller typed ahead being served)
// it is kQuietAfterEndMs. Sending goes on all the while until a write
// fails, so a report that took long to make, or a hang-up text, still reaches a
// caller who is there.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/host/terminal_guard.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

// How long Close waits for the caller's side to close after our FIN.
constexpr int kDrainMs = 1000;
// After the end of input: how long the carrier stays without output, and how
// long once the door waits with nothing gone out.
constexpr int64_t kQuietAfterEndMs = 2000;
constexpr int64_t kQuietWaitingMs = 50;

int64_t SteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
         S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode);
}

// Bytes waiting to be read on `fd` (0 when unknown).
int Waiting(int fd) {
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

// One direction's descriptor: our copy, what we changed on it, and how to undo it.
struct End {
  int fd = -1;
  int original = -1;    // the inherited descriptor it copies (-1: the wire owns fd)
  bool socket = false;
  int old_flags = -1;   // file status flags before O_NONBLOCK (-1: untouched)
  bool raw = false;     // a terminal we set raw
  termios saved{};

  bool Open(int from, bool copy, std::string* error) {
    original = copy ? from : -1;
    fd = copy ? fcntl(from, F_DUPFD_CLOEXEC, 3) : from;
    if (fd < 0) {
      *error = "descriptor " + std::to_string(from) + " can't be used: " + strerror(errno);
      return false;
    }
    socket = IsSocket(fd);
    if (!socket) {
      int flags = fcntl(fd, F_GETFL);
      if (flags >= 0 && !(flags & O_NONBLOCK)) {
        old_flags = flags;
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
      }
    }
    return true;
  }

  void SetRaw() {
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return;
    SaveTerminalModes(fd);
    termios modes = saved;
    cfmakeraw(&modes);
    tcsetattr(fd, TCSANOW, &modes);
    raw = true;
  }

  // Puts the descriptor back as it was found and closes our copy.
  void Release() {
    if (fd < 0) return;
    if (raw) {
      tcsetattr(fd, TCSANOW, &saved);
      ForgetTerminalModes(fd);
      raw = false;
    }
    if (old_flags >= 0) fcntl(fd, F_SETFL, old_flags);
    close(fd);
    fd = -1;
  }
};

class FdWire : public Wire {
 public:
  explicit FdWire(SocketEnd end) : end_(end) {}
  ~FdWire() override { Close(); }

  // `in` and `out` may be the same descriptor; `copy`: work on copies of them.
  bool Open(int in, int out, bool copy, std::string* error) {
    if (!in_.Open(in, copy, error)) return false;
    if (out == in) {
      one_fd_ = true;
    } else if (!out_.Open(out, copy, error)) {
      in_.Release();
      return false;
    }
    in_.SetRaw();
    if (!one_fd_ && !SameTerminal(in_.fd, Out().fd)) out_.SetRaw();
    LineOpened(in_.fd);
    NoteLineFiles(in_.fd, Out().fd);
    counted_ = true;
    return true;
  }

  size_t Receive(uint8_t* buffer, size_t size) override {
    NoteHangUpSignal();
    if (lost_ || closed_ || input_ended_ || size == 0) return 0;
    ssize_t n = in_.socket ? recv(in_.fd, buffer, size, MSG_DONTWAIT)
                           : read(in_.fd, buffer, size);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) {
      EndInput();
    } else if (!Transient(errno)) {
      lost_ = true;
    }
    return 0;
  }

  size_t Send(const uint8_t* buffer, size_t size) override {
    if (closed_) return 0;
    NoteHangUpSignal();
    if (lost_ || size == 0) return size;
    last_output_ms_ = SteadyMillis();
    waited_ = false;
    End& out = Out();
    ssize_t n = out.socket ? send(out.fd, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                           : write(out.fd, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (Transient(errno)) return 0;
    lost_ = true;  // EPIPE, ECONNRESET, EIO: the caller is gone
    return size;
  }

  bool Carrier() override {
    if (!lost_ && !closed_) CheckLine();
    return !lost_ && !closed_ && !Silent();
  }

  bool ClearToSend() override {
    if (closed_) return false;
    CheckLine();
    if (lost_) return true;
    pollfd p{Out().fd, POLLOUT, 0};
    return NoteRoom(poll(&p, 1, 0) == 1 && (p.revents & POLLOUT));
  }

  // The three lines as Carrier, Ring and ClearToSend answer them, from one look at
  // the line.
  LineStatus Status() override {
    LineStatus s;
    if (closed_) return s;
    bool room = false;
    CheckLine(&room);
    s.carrier = !lost_ && !Silent();
    s.cts = lost_ || NoteRoom(room);
    return s;
  }

  void SetDtr(bool on) override {
    if (dtr_ && !on) HangUp();
    dtr_ = on;
  }

  int ReadFd() const override { return lost_ || closed_ || input_ended_ ? -1 : in_.fd; }
  // Once input has ended, the carrier goes after a quiet time that wakes no
  // descriptor: the idle machine looks again when it is up.
  int LinesWatchMs() const override {
    if (!input_ended_ || lost_ || closed_) return -1;
    const int64_t left = Quiet() - (SteadyMillis() - last_output_ms_);
    return left < 0 ? -1 : static_cast<int>(std::min<int64_t>(left + 1, kQuietAfterEndMs));
  }
  int WriteFd() const override {
    return lost_ || closed_ ? -1 : (one_fd_ ? in_.fd : out_.fd);
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (end_ == SocketEnd::kOwned && in_.fd >= 0) {
      FinishOwned();
    } else {
      ReleaseAll();
    }
  }

 private:
  static bool Transient(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

  End& Out() { return one_fd_ ? in_ : out_; }

  // Output that waits for the caller is still moving (see Silent).
  bool NoteRoom(bool room) {
    if (!room) {
      last_output_ms_ = SteadyMillis();
      waited_ = false;
    }
    return room;
  }

  // A hang-up signal took the line away: the caller is gone as on a dropped line.
  void NoteHangUpSignal() {
    if (LineHangUpSignalled()) lost_ = true;
  }

  // Input has ended and nothing went out for the quiet time: nobody can answer
  // the door any more. Output the door sends afterwards (a report that took long
  // to make) brings the carrier back while it moves, so none of it is held back.
  bool Silent() const { return input_ended_ && SteadyMillis() - last_output_ms_ >= Quiet(); }
  int64_t Quiet() const { return waited_ ? kQuietWaitingMs : kQuietAfterEndMs; }

  // The machine is about to wait: from now on, with nothing gone out, the door
  // is waiting.
  void Flush() override { waited_ = true; }

  // The caller sends no more; the output may still be read.
  void EndInput() {
    if (input_ended_) return;
    input_ended_ = true;
    last_output_ms_ = std::max(last_output_ms_, SteadyMillis());
  }

  // Looks for a hang-up of the caller's side without reading any byte. What the
  // caller sent before has been read first in every case.
  //  - an error on either descriptor: the line is dead;
  //  - POLLRDHUP (the caller shut its sending side) or POLLHUP on an input of its
  //    own (a pipe whose writer closed): end of input only;
  //  - POLLHUP on a descriptor used both ways (a socket shut in both directions or
  //    reset, a terminal hung up), or on the output: the line is dead.
  // With `room`, the same look also tells whether the output takes bytes now.
  void CheckLine(bool* room = nullptr) {
    NoteHangUpSignal();
    if (lost_ || closed_) return;
    pollfd p[2] = {{in_.fd, static_cast<short>(input_ended_ ? 0 : POLLIN | POLLRDHUP), 0}, {out_.fd, 0, 0}};
    if (room) p[one_fd_ ? 0 : 1].events |= POLLOUT;
    if (poll(p, one_fd_ ? 1 : 2, 0) <= 0) return;
    if (room) *room = (p[one_fd_ ? 0 : 1].revents & POLLOUT) != 0;
    short in = p[0].revents;
    if (in & (POLLERR | POLLNVAL)) lost_ = true;
    if (!one_fd_ && (p[1].revents & (POLLERR | POLLHUP | POLLNVAL))) lost_ = true;
    if (!(in & (POLLHUP | POLLRDHUP)) || Waiting(in_.fd) != 0) return;
    if ((in & POLLHUP) && one_fd_) {
      lost_ = true;
    } else if (!input_ended_) {
      EndInput();
    }
  }

  // The door hangs up: the connection is closed from our side.
  void HangUp() {
    if (closed_ || in_.fd < 0) return;
    lost_ = true;
    if (end_ == SocketEnd::kOwned) {
      FinishOwned();
      return;
    }
    if (in_.socket) shutdown(in_.fd, SHUT_RDWR);
    if (!one_fd_ && out_.socket) shutdown(out_.fd, SHUT_RDWR);
    // A pipe is closed for good: the BBS's end sees end of file.
    bool pipes = IsPipe(in_.fd) || (!one_fd_ && IsPipe(out_.fd));
    int in_original = in_.original, out_original = one_fd_ ? -1 : out_.original;
    ReleaseAll();
    if (pipes) {
      int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null_fd >= 0) {
        if (in_original >= 0) dup2(null_fd, in_original);
        if (out_original >= 0) dup2(null_fd, out_original);
        close(null_fd);
      }
    }
  }

  void ReleaseAll() {
    // The terminal guard forgets the descriptor before its number can be reused.
    if (counted_) LineClosed(in_.fd);
    counted_ = false;
    in_.Release();
    out_.Release();
  }

  // Our own socket: FIN after the last byte, then wait briefly for the caller's
  // FIN so that unread input does not turn the close into a reset.
  void FinishOwned() {
    int fd = in_.fd;
    shutdown(fd, SHUT_WR);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
    uint8_t sink[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && !Transient(errno))) break;
    }
    ReleaseAll();
  }

  SocketEnd end_;
  End in_, out_;
  bool one_fd_ = false;
  bool lost_ = false;
  bool closed_ = false;
  bool input_ended_ = false;  // end of file read, or the caller shut its side
  int64_t last_output_ms_ = 0;  // the last Send, or a full line
  bool waited_ = false;  // the machine waited (Flush) since the last Send
  bool counted_ = false;  // told the terminal guard the line is open
  bool dtr_ = true;  // the BBS left DTR up
};

bool OpenFor(int fd, bool read, bool write, std::string* error) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    *error = "descriptor " + std::to_string(fd) + " is not open";
    return false;
  }
  int mode = flags & O_ACCMODE;
  if ((read && mode == O_WRONLY) || (write && mode == O_RDONLY)) {
    *error = "descriptor " + std::to_string(fd) + " is not open for " +
             (read && write ? "reading and writing" : read ? "reading" : "writing");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Wire> OpenFdWire(int fd, std::string* error) {
  if (!OpenFor(fd, true, true, error)) return nullptr;
  auto wire = std::make_unique<FdWire>(SocketEnd::kInherited);
  if (!wire->Open(fd, fd, true, error)) return nullptr;
  return wire;
}

std::unique_ptr<Wire> OpenStdioWire(std::string* error) {
  if (!OpenFor(0, true, false, error) || !OpenFor(1, false, true, error)) {
    *error = "standard input and output: " + *error;
    return nullptr;
  }
  auto wire = std::make_unique<FdWire>(SocketEnd::kInherited);
  if (!wire->Open(0, 1, true, error)) return nullptr;
  return wire;
}

std::unique_ptr<Wire> OpenSocketWire(int fd, SocketEnd end, std::string* error) {
  auto wire = std::make_unique<FdWire>(end);
  if (!wire->Open(fd, fd, end == SocketEnd::kInherited, error)) return nullptr;
  return wire;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsPipe(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace pc
