// The caller's side of a real wire in the wire tests: reading and writing a
// descriptor with bounded waits (poll with a time-out, never an endless loop),
// and moving bytes through a wire whose descriptors are not ready yet.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/wires/wire.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace wire_peer {

// Longest wait for bytes that are already on their way (loopback only).
constexpr int kWaitMs = 5000;

// Reads until `want` bytes arrived, end of file, an error or a quiet kWaitMs.
// *eof tells whether the other side closed (end of file), *reset whether it
// reset the connection.
inline std::string Read(int fd, size_t want, bool* eof = nullptr, bool* reset = nullptr) {
  std::string got;
  if (eof) *eof = false;
  if (reset) *reset = false;
  char buf[65536];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) break;
    ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n == 0) {
      if (eof) *eof = true;
      break;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      if (reset) *reset = errno == ECONNRESET;
      if (eof) *eof = errno == EIO;  // a pseudo-terminal whose other side closed
      break;
    }
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Waits (at most kWaitMs) until bytes can be read, then reads what is there,
// up to `max`, in one read.
inline std::string ReadSome(int fd, size_t max) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kWaitMs) <= 0) return "";
  std::string got(max, '\0');
  ssize_t n = read(fd, got.data(), max);
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return got;
}

// Reads everything until end of file (or a quiet kWaitMs).
inline std::string ReadToEnd(int fd, bool* eof = nullptr, bool* reset = nullptr) {
  return Read(fd, SIZE_MAX, eof, reset);
}

inline bool Write(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Receives from `wire` until `want` bytes arrived or its descriptor stays quiet.
// Like the machine's idle path it flushes the wire before each wait and at the
// end (answers a wire gives to what it received go out).
inline std::string Receive(pc::Wire& wire, size_t want) {
  std::string got;
  uint8_t buf[4096];
  for (int quiet = 0; got.size() < want && quiet < 2;) {
    size_t n = wire.Receive(buf, std::min(sizeof buf, want - got.size()));
    if (n > 0) {
      got.append(reinterpret_cast<char*>(buf), n);
      quiet = 0;
      continue;
    }
    wire.Flush();
    int fd = wire.ReadFd();
    if (fd < 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) ++quiet;
    ++quiet;  // a readable descriptor that gave nothing (commands only) counts once
  }
  wire.Flush();
  return got;
}

// Sends all of `bytes` over `wire`, waiting on its descriptor while it is full,
// and flushes it (before each wait and at the end) as the idle machine does.
inline bool Send(pc::Wire& wire, const std::string& bytes) {
  size_t done = 0;
  for (int stuck = 0; done < bytes.size() && stuck < 2;) {
    size_t n = wire.Send(reinterpret_cast<const uint8_t*>(bytes.data()) + done,
                         bytes.size() - done);
    done += n;
    if (n > 0) {
      stuck = 0;
      continue;
    }
    wire.Flush();
    if (wire.ClearToSend() && ++stuck < 2) continue;  // the flush made room
    int fd = wire.WriteFd();
    if (fd < 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kWaitMs) <= 0) ++stuck;
    ++stuck;
  }
  wire.Flush();
  return done == bytes.size();
}

// The caller reading on its own thread until the door's side closes, then
// closing its end: what a telnet client does after the door hangs up.
class ReaderThread {
 public:
  explicit ReaderThread(int fd) : fd_(fd), thread_([this] {
    text_ = ReadToEnd(fd_, &eof_, &reset_);
    close(fd_);
  }) {}
  // Waits for the reader and returns what it read.
  std::string Join() {
    if (thread_.joinable()) thread_.join();
    return text_;
  }
  bool eof() const { return eof_; }
  bool reset() const { return reset_; }

 private:
  int fd_;
  std::string text_;
  bool eof_ = false, reset_ = false;
  std::thread thread_;
};

// Hands `bytes` to the wire until it takes no more (CTS off) or all are taken;
// returns how many it took.
inline size_t SendUntilFull(pc::Wire& wire, const std::string& bytes) {
  size_t sent = 0;
  for (int i = 0; i < 100000 && sent < bytes.size(); ++i) {
    size_t n = wire.Send(reinterpret_cast<const uint8_t*>(bytes.data()) + sent, bytes.size() - sent);
    if (n == 0) break;
    sent += n;
  }
  return sent;
}

// A wire test over a socket pair: sv[0] is the BBS's socket handed to the door,
// sv[1] the caller. The door's wire and both ends are closed afterwards.
class SocketPairTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  }
  void TearDown() override {
    if (wire) wire->Close();
    for (int fd : sv) {
      if (fd >= 0) close(fd);
    }
    MachineTest::TearDown();
  }

  int sv[2] = {-1, -1};
  std::unique_ptr<pc::Wire> wire;
};

}  // namespace wire_peer

}  // namespace vellomar
