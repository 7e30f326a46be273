// The buffering wire over a real line (see wires.h): the UART and the FOSSIL
// driver move one byte per call, and without it every byte and every look at the
// modem lines would be a system call on the socket, terminal or serial device.
//
// Output sits in a ring of held bytes; input in one block read from the line;
// the line's modem status is a copy refreshed every few milliseconds. The times
// are kept in microseconds of a monotonic clock, compared by difference so that
// a clock starting anywhere works; the clock is read only every few calls.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/wires/wires.h"

namespace pc {
namespace {

constexpr uint64_t kWriteGapUs = 2000;  // below a chunk, at most one write per gap
constexpr uint64_t kReadGapUs = 1000;   // with nothing held, one read of the line per gap
// ... and right after output went to the line: however fast the door prints, a
// caller's XOFF or key is seen before the next chunk goes out.
constexpr uint64_t kLinesUs = 2000;     // age of the copied modem status
constexpr size_t kInputBytes = 16 * 1024;
constexpr int kDrainStallMs = 30000;    // at Close or a hang-up: longest wait without progress
constexpr size_t kPacedMinimum = 16;    // a UART's FIFO
constexpr uint32_t kPacedDefaultBps = 38400;

uint64_t SteadyMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

class BufferedWire : public Wire {
 public:
  BufferedWire(std::unique_ptr<Wire> lower, BufferedWireSettings settings)
      : lower_(std::move(lower)),
        clock_(settings.clock_us ? std::move(settings.clock_us) : SteadyMicros),
        out_(std::max<size_t>(settings.output_bytes, 1)),
        capacity_(out_.size()),
        chunk_(std::clamp<size_t>(settings.chunk_bytes, 1, out_.size())),
        paced_(settings.paced_by_line),
        calls_per_read_(std::max(settings.calls_per_clock_read, 1)),
        in_(kInputBytes) {
    uint64_t now = Now();
    last_write_us_ = now - kWriteGapUs;  // the first bytes go out at once
    read_fd_seen_ = lower_->ReadFd();
    if (paced_) Pace(kPacedDefaultBps);
    RefreshLines(now);
  }
  ~BufferedWire() override { Close(); }

  size_t Receive(uint8_t* buffer, size_t size) override {
    Absorb();
    // The chips ask on every port access: with nothing held and no read due, most
    // calls answer from what is known, without the clock.
    if (in_pos_ == in_len_ && !read_due_ && quiet_left_ > 0 && !closed_) [[likely]] {
      --quiet_left_;
      ShrinkRoom();
      return 0;
    }
    CloseRoom();
    return ReceiveSlow(buffer, size);
  }

  size_t Send(const uint8_t* buffer, size_t size) override {
    CloseRoom();
    // One byte from the UART or the FOSSIL driver between two looks at the clock,
    // with room for it and no write due after it: held at once.
    if (size == 1 && held_out_ < fast_below_ && quiet_left_ > 0) [[likely]] {
      --quiet_left_;
      size_t tail = out_head_ + held_out_;
      if (tail >= out_.size()) tail -= out_.size();
      out_[tail] = *buffer;
      ++held_out_;
      OfferRoom();
      return 1;
    }
    const size_t taken = SendSlow(buffer, size);
    OfferRoom();
    return taken;
  }

  LineStatus Status() override {
    Absorb();
    if (quiet_left_ > 0 && !closed_) [[likely]] {
      --quiet_left_;
      ShrinkRoom();
      return CopiedStatus();
    }
    CloseRoom();
    return StatusSlow();
  }

  bool Carrier() override {
    CloseRoom();
    if (closed_) return false;
    if (!Quiet()) Tick();
    return carrier_ || Held() > 0;
  }

  bool Ring() override {
    CloseRoom();
    if (closed_) return false;
    if (!Quiet()) Tick();
    return ring_;
  }

  bool ClearToSend() override {
    CloseRoom();
    if (closed_) return false;
    if (!Quiet()) Tick();
    return held_out_ < capacity_;
  }

  bool HasModemLines() const override { return lower_->HasModemLines(); }
  void SetDtr(bool on) override {
    CloseRoom();
    if (closed_) return;
    if (!on) Drain();  // the last words before a hang-up
    lower_->SetDtr(on);
    RefreshLines(clock_());
  }
  void SetRts(bool on) override {
    CloseRoom();
    if (!closed_) lower_->SetRts(on);
  }
  void SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) override {
    CloseRoom();
    if (closed_) return;
    if (paced_) Pace(bps);
    lower_->SetLine(bps, data_bits, parity, stop_bits);
  }

  int ReadFd() const override { return closed_ ? -1 : lower_->ReadFd(); }
  int LinesWatchMs() const override { return closed_ ? -1 : lower_->LinesWatchMs(); }
  int WriteFd() const override { return closed_ || held_out_ + Stored() == 0 ? -1 : lower_->WriteFd(); }

  void Flush() override {
    CloseRoom();
    if (closed_) return;
    uint64_t now = clock_();
    now_ = now;
    quiet_left_ = 0;  // the machine waits now: the next call reads the clock again
    read_due_ = true;
    Recheck();
    lower_->Flush();  // the line's own wire learns that the door waits
    if (held_out_ == 0) return;
    if (!lower_cts_) RefreshLines(now);  // the idle wait may have seen the line take bytes again
    if (lower_cts_) WriteOut(now);
  }

  void Close() override {
    CloseRoom();
    if (closed_) return;
    Drain();
    closed_ = true;
    Recheck();
    lower_->Close();
  }

 private:
  size_t Held() const { return in_len_ - in_pos_; }

  // The room Put stores into: the free part of the ring after the held bytes, as
  // far as the one-byte Send would hold bytes at once (see Recheck) without a look
  // at the clock, and up to the ring's end. Every call first counts what was stored
  // there (Absorb): held, and one call each. A call answered from the
  // copies leaves the rest of the room offered, one call shorter at most
  // (ShrinkRoom); any other call takes it back first (CloseRoom).
  size_t Stored() const { return static_cast<size_t>(put_ - put_from_); }
  void Absorb() {
    const size_t n = Stored();
    held_out_ += n;
    quiet_left_ -= static_cast<int>(n);
    put_from_ = put_;
  }
  void ShrinkRoom() {
    if (put_end_ - put_ > quiet_left_) put_end_ = put_ + quiet_left_;
  }
  void CloseRoom() {
    Absorb();
    put_ = put_end_ = put_from_ = nullptr;
  }
  void OfferRoom() {
    if (closed_ || quiet_left_ <= 0 || held_out_ >= fast_below_) return;
    size_t tail = out_head_ + held_out_;
    if (tail >= out_.size()) tail -= out_.size();
    const size_t room =
        std::min({fast_below_ - held_out_, static_cast<size_t>(quiet_left_), out_.size() - tail});
    put_from_ = put_ = out_.data() + tail;
    put_end_ = put_ + room;
  }

  // Receive, Send and Status when they have more to do than answer from the
  // copies: kept out of line, so that the common case costs only its few steps.
  [[gnu::noinline]] size_t ReceiveSlow(uint8_t* buffer, size_t size) {
    if (closed_ || size == 0) return 0;
    uint64_t now = Tick();
    // While output is held the read after its chunk goes out is the one due; the
    // gap only times the reads of a door that prints nothing.
    if (Held() == 0 && (read_due_ || (held_out_ == 0 && now - last_read_us_ >= kReadGapUs))) {
      Fill(now);
    }
    size_t n = std::min(size, Held());
    if (n == 0) return 0;  // the common case of a poll: nothing came in
    if (n == 1) {
      *buffer = in_[in_pos_++];
      return 1;
    }
    std::memcpy(buffer, in_.data() + in_pos_, n);
    in_pos_ += n;
    return n;
  }

  [[gnu::noinline]] size_t SendSlow(const uint8_t* buffer, size_t size) {
    if (closed_) return 0;
    uint64_t now = Tick();
    if (size == 1 && held_out_ < capacity_) {
      // One byte from the UART or the FOSSIL driver with room for it: held at once.
      size_t tail = out_head_ + held_out_;
      if (tail >= out_.size()) tail -= out_.size();
      out_[tail] = *buffer;
      ++held_out_;
      MaybeWrite(now);
      return 1;
    }
    size_t taken = Append(buffer, size);
    MaybeWrite(now);
    if (taken < size) taken += Append(buffer + taken, size - taken);
    return taken;
  }

  [[gnu::noinline]] LineStatus StatusSlow() {
    if (closed_) return {};
    if (!Quiet()) Tick();
    return CopiedStatus();
  }

  LineStatus CopiedStatus() const {
    LineStatus s;
    s.carrier = carrier_ || Held() > 0;
    s.ring = ring_;
    s.cts = held_out_ < capacity_;
    return s;
  }

  // What every call does first: the modem status when it is old, and held output
  // whose time has come. Returns the time now.
  // The few branches of the common case stay here; what runs once in many calls
  // (reading the clock, the line's status, writing) is kept out of line.
  // The write first: on a line whose data shows its state, a whole write makes
  // the copied status fresh (see WriteOut), and the line is asked only when it
  // is still old; a line that turns out clear to send again then gets its write.
  uint64_t Tick() {
    uint64_t now = Now();
    MaybeWrite(now);
    if (now - lines_us_ >= kLinesUs) [[unlikely]] {
      RefreshLines(now);
      MaybeWrite(now);
    }
    return now;
  }

  // A line with no modem lines to watch (a socket, a pipe, a pseudo-terminal):
  // its writes and reads show whether it is up and takes bytes.
  bool DataShowsLines() const { return lower_->LinesWatchMs() < 0; }

  // True for the calls between two looks at the clock (and so at the line's
  // status and the output's time): they answer from the copies.
  bool Quiet() {
    if (quiet_left_ == 0) return false;
    --quiet_left_;
    return true;
  }

  uint64_t Now() {
    if (quiet_left_ == 0) [[unlikely]] {
      ReadClock();
    } else {
      --quiet_left_;
    }
    return now_;
  }

  [[gnu::noinline]] void ReadClock() {
    now_ = clock_();
    quiet_left_ = calls_per_read_ - 1;
    Recheck();
  }

  // Sets fast_below_ from the state the one-byte Send looks at: how many bytes
  // may be held before a byte taken would be due to go out (or the modem status
  // be due), as seen at the last look at the clock. 0 sends every byte the long way.
  void Recheck() {
    if (closed_ || now_ - lines_us_ >= kLinesUs) {
      fast_below_ = 0;
    } else if (!lower_cts_) {
      fast_below_ = capacity_;  // nothing is written while the line is full
    } else if (now_ - last_write_us_ >= kWriteGapUs) {
      fast_below_ = 0;  // the next byte goes out at once
    } else {
      fast_below_ = chunk_ - 1;  // the byte that makes a chunk goes out
    }
  }

  [[gnu::noinline]] void RefreshLines(uint64_t now) {
    const LineStatus s = lower_->Status();  // one look at the line where it can
    carrier_ = s.carrier;
    ring_ = s.ring;
    lower_cts_ = s.cts;
    lines_us_ = now;
    Recheck();
  }

  // A line that went dead in a read or write shows it at once.
  void NoticeDeadLine(uint64_t now) {
    int fd = lower_->ReadFd();
    if (fd < 0 && read_fd_seen_ >= 0) RefreshLines(now);
    read_fd_seen_ = fd;
  }

  [[gnu::noinline]] void Fill(uint64_t now) {
    in_pos_ = 0;
    in_len_ = lower_->Receive(in_.data(), in_.size());
    in_len_ = std::min(in_len_, in_.size());
    last_read_us_ = now;
    read_due_ = in_len_ > 0;  // more may follow, or the end of the line
    NoticeDeadLine(now);
  }

  size_t Append(const uint8_t* buffer, size_t size) {
    size_t n = std::min(size, capacity_ > held_out_ ? capacity_ - held_out_ : 0);
    size_t tail = (out_head_ + held_out_) % out_.size();
    size_t first = std::min(n, out_.size() - tail);
    std::memcpy(out_.data() + tail, buffer, first);
    std::memcpy(out_.data(), buffer + first, n - first);
    held_out_ += n;
    return n;
  }

  void MaybeWrite(uint64_t now) {
    if (held_out_ == 0 || !lower_cts_) return;
    if (held_out_ >= chunk_ || now - last_write_us_ >= kWriteGapUs) [[unlikely]] WriteOut(now);
  }

  // Hands held bytes to the line, oldest first, until it takes no more.
  [[gnu::noinline]] void WriteOut(uint64_t now) {
    if (held_out_ > 0) read_due_ = true;  // the caller may have answered meanwhile
    while (held_out_ > 0) {
      size_t run = std::min(held_out_, out_.size() - out_head_);
      size_t n = std::min(lower_->Send(out_.data() + out_head_, run), run);
      out_head_ = (out_head_ + n) % out_.size();
      held_out_ -= n;
      if (n < run) {
        lower_cts_ = false;  // full for now: looked at again with the modem status
        break;
      }
    }
    if (held_out_ == 0) out_head_ = 0;
    last_write_us_ = now;
    NoticeDeadLine(now);
    // A line whose state only its data shows (a socket, a pipe: no modem lines to
    // watch) that took the whole of it is up and clear to send; a caller who went
    // shows in this write or in the read right after it (NoticeDeadLine). So the
    // copy counts as fresh, and a door printing without pause asks the line
    // nothing besides its writes and those reads.
    if (held_out_ == 0 && carrier_ && DataShowsLines()) {
      lower_cts_ = true;
      lines_us_ = now;
    }
    Recheck();
  }

  // Hands on everything held while the caller is there and takes it: a slow caller
  // gets the whole of the output; one who has hung up, or who has taken nothing
  // for kDrainStallMs, gets no more.
  void Drain() {
    auto stall = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainStallMs); };
    auto deadline = stall();
    while (held_out_ > 0) {
      uint64_t now = clock_();
      RefreshLines(now);
      if (!lower_->Carrier()) break;
      size_t before = held_out_;
      if (lower_cts_) WriteOut(now);
      if (held_out_ == 0) break;
      if (held_out_ < before) {
        deadline = stall();
        continue;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      int fd = lower_->WriteFd();
      if (fd < 0) break;  // nothing to wait on
      // A line that is not clear to send may still be writable: wait a little.
      pollfd p{lower_cts_ ? fd : -1, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, lower_cts_ ? 10 : 2)));
    }
  }

  // A serial line holds about 10 ms of its line time.
  void Pace(uint32_t bps) {
    if (bps == 0) return;
    capacity_ = std::clamp<size_t>(bps / 10 / 100, kPacedMinimum, out_.size());
    chunk_ = capacity_;
    Recheck();
  }

  std::unique_ptr<Wire> lower_;
  std::function<uint64_t()> clock_;

  std::vector<uint8_t> out_;  // ring of held output
  size_t out_head_ = 0, held_out_ = 0;
  size_t capacity_, chunk_;
  bool paced_;
  int calls_per_read_;
  int quiet_left_ = 0;  // calls still answered without the clock; 0: the next one reads it
  size_t fast_below_ = 0;  // see Recheck
  uint64_t now_ = 0;  // the clock as last read
  uint64_t last_write_us_ = 0;

  std::vector<uint8_t> in_;  // the last block read; in_pos_ is where the door is
  size_t in_pos_ = 0, in_len_ = 0;
  uint64_t last_read_us_ = 0;
  bool read_due_ = true;

  bool carrier_ = false, ring_ = false, lower_cts_ = false;
  uint64_t lines_us_ = 0;
  int read_fd_seen_ = -1;
  bool closed_ = false;
  uint8_t* put_from_ = nullptr;  // where the room offered to Put begins
};

}  // namespace

std::unique_ptr<Wire> OpenBufferedWire(std::unique_ptr<Wire> lower, BufferedWireSettings settings) {
  if (!lower) return nullptr;
  return std::make_unique<BufferedWire>(std::move(lower), std::move(settings));
}

}  // namespace pc
