/*
 * Carries one door's screen to the owner's callbacks and keys back over a Unix socket, all in
 * asynchronous steps. Connect checks the serving process and starts Read, which passes each chunk
 * to Take; Take cuts it into messages, updates the state and fires the events. On busy the socket
 * is closed and Retry connects anew; End is final and reports once. The handlers hold a weak
 * reference to alive_ and return when the bridge was destroyed meanwhile.
 */
#include "tools/web/door_bridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/terminal/console_socket.h"
#include "tools/web/web_log.h"

namespace web {
namespace {

constexpr auto kBusyRetry = std::chrono::seconds(2);
constexpr size_t kMaxWaitingKeyBytes = 64 * pc::kSeatKeySize;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ProgramOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

DoorBridge::DoorBridge(boost::asio::io_context& io, uint32_t id, std::string path, Events events)
    : io_(io), id_(id), path_(std::move(path)), events_(std::move(events)), socket_(io), retry_(io),
      read_buf_(65536) {}

DoorBridge::~DoorBridge() {
  *alive_ = false;
  boost::system::error_code ignored;
  socket_.close(ignored);
}

void DoorBridge::Start() { Connect(); }

void DoorBridge::Connect() {
  // Leftovers of an earlier connection must go: half a message would be joined to the new stream,
  // and a non-empty writing_ would keep Write from starting.
  in_.clear();
  out_.clear();
  writing_.clear();
  socket_ = boost::asio::local::stream_protocol::socket(io_);
  std::weak_ptr<bool> alive = alive_;
  socket_.async_connect(boost::asio::local::stream_protocol::endpoint(path_),
                        [this, alive](const boost::system::error_code& ec) {
                          if (alive.expired()) return;
                          if (ec) {
                            End();  // a socket left behind: no door there
                            return;
                          }
                          if (!PeerAllowed()) {
                            refused_ = true;
                            End();
                            return;
                          }
                          Read();
                        });
}

bool DoorBridge::PeerAllowed() {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(socket_.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    LogLine("door socket " + path_ + " refused: the kernel does not say who serves it");
    return false;
  }
  if (!pc::SeatPeerAllowed(cred.uid, geteuid())) {
    LogLine("door socket " + path_ + " refused: it is served by user " + std::to_string(cred.uid) +
            ", not by this user (" + std::to_string(geteuid()) + ") or root");
    return false;
  }
  // Busy retries connect again and again, so the program's name is read from /proc only when the
  // pid differs.
  if (pid_ != static_cast<int>(cred.pid)) {
    pid_ = static_cast<int>(cred.pid);
    program_ = ProgramOf(pid_);
  }
  return true;
}

void DoorBridge::Read() {
  std::weak_ptr<bool> alive = alive_;
  socket_.async_read_some(boost::asio::buffer(read_buf_), [this, alive](const boost::system::error_code& ec, size_t n) {
    if (alive.expired()) return;
    if (ec) {
      if (state_ == State::kBusy) return;  // the door closed after saying busy: retried
      End();
      return;
    }
    Take(n);
    // After busy or the end no read is started here; Connect starts the next one once Retry fires.
    if (state_ == State::kLive || state_ == State::kConnecting) Read();
  });
}

// Whole messages out of the bytes that came; of several frames only the newest
// is kept.
void DoorBridge::Take(size_t got) {
  in_.insert(in_.end(), read_buf_.begin(), read_buf_.begin() + static_cast<long>(got));
  size_t at = 0;
  bool new_frame = false, changed = false;
  while (in_.size() - at >= pc::kSeatHeaderSize) {
    pc::SeatHeader h;
    if (!pc::DecodeSeatHeader(in_.data() + at, &h)) {
      End();  // no door of ours
      return;
    }
    if (h.kind == pc::kSeatFrame) {
      // The header is here but the frame is not complete: its bytes stay in in_ until a later read
      // adds the rest.
      if (in_.size() - at < pc::kSeatFrameSize) break;
      // The first 40 bytes are left out, so a frame that differs only there does not count as a
      // new screen. The size test comes first because frame_ is empty before the first frame and
      // after busy.
      if (frame_.size() != pc::kSeatFrameSize ||
          std::memcmp(frame_.data() + 40, in_.data() + at + 40, pc::kSeatFrameSize - 40) != 0)
        changed_ms_ = NowMs();
      frame_.assign(in_.begin() + static_cast<long>(at), in_.begin() + static_cast<long>(at + pc::kSeatFrameSize));
      at += pc::kSeatFrameSize;
      ++frames_seen_;
      new_frame = true;
      if (h.listing.node != listing_.node || h.listing.handle != listing_.handle ||
          h.listing.minutes_left != listing_.minutes_left || h.listing.status != listing_.status ||
          state_ != State::kLive)
        changed = true;
      // A key came when the idle time the door tells starts over; the seconds
      // that merely go by are counted here, not sent.
      const int64_t input_ms = h.listing.idle_seconds < 0 ? -1 : NowMs() - h.listing.idle_seconds * int64_t{1000};
      // The door tells whole seconds, so the computed moment wobbles. Idle 10 at 50000 ms gives
      // 40000; idle 11 at 51900 gives 40900, within 1500, so nothing changed; idle 0 at 53000
      // gives 53000, a new key.
      if ((input_ms < 0) != (last_input_ms_ < 0) || input_ms - last_input_ms_ > 1500 ||
          last_input_ms_ - input_ms > 1500) {
        last_input_ms_ = input_ms;
        changed = true;
      }
      listing_ = h.listing;
      state_ = State::kLive;
      continue;
    }
    if (h.kind == pc::kSeatRefused) {
      refused_ = true;
      End();  // another user's door: not ours to show
      return;
    }
    // Busy: another sysop sits at this door's console.
    listing_ = h.listing;
    frame_.clear();
    state_ = State::kBusy;
    changed = true;
    // What followed the busy message is dropped with the socket; the offset goes back to 0 so that
    // the erase below does not run past the emptied buffer.
    in_.clear();
    at = 0;
    boost::system::error_code ignored;
    socket_.close(ignored);
    Retry();
    break;
  }
  if (at > 0) in_.erase(in_.begin(), in_.begin() + static_cast<long>(at));
  if (changed && events_.changed) events_.changed();
  if (new_frame && events_.frame) events_.frame();
}

int DoorBridge::IdleSecondsNow() const {
  if (last_input_ms_ < 0 || state_ != State::kLive) return -1;
  return static_cast<int>((NowMs() - last_input_ms_) / 1000);
}

void DoorBridge::Retry() {
  std::weak_ptr<bool> alive = alive_;
  retry_.expires_after(kBusyRetry);
  retry_.async_wait([this, alive](const boost::system::error_code& ec) {
    // End cancels the timer, which arrives here as an error and must not connect again.
    if (alive.expired() || ec) return;
    Connect();
  });
}

void DoorBridge::End() {
  if (state_ == State::kEnded) return;
  state_ = State::kEnded;
  boost::system::error_code ignored;
  socket_.close(ignored);
  retry_.cancel();
  if (events_.ended) events_.ended();
}

void DoorBridge::Type(const std::vector<uint16_t>& keys) {
  if (state_ != State::kLive) return;
  std::vector<uint8_t> bytes;
  for (uint16_t k : keys) pc::AppendSeatKey(k, &bytes);
  if (out_.size() + bytes.size() > kMaxWaitingKeyBytes) return;  // the door is not reading: not piled up
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  Write();
}

void DoorBridge::Write() {
  // One write at a time: writing_ must stay untouched until its handler runs, so keys typed
  // meanwhile gather in out_ and go with the next swap.
  if (!writing_.empty() || out_.empty()) return;
  writing_.swap(out_);
  std::weak_ptr<bool> alive = alive_;
  boost::asio::async_write(socket_, boost::asio::buffer(writing_),
                           [this, alive](const boost::system::error_code& ec, size_t) {
                             if (alive.expired()) return;
                             writing_.clear();
                             if (ec) return;  // the read side sees the end
                             Write();
                           });
}

}  // namespace web
