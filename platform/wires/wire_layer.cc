/*
 * Moves the door's bytes from the room through Encode into out_, and from there down to the lower
 * wire. The public calls here take in what is stored before they look at closed_, and return early
 * once it is set. PassOn moves out_pos_ on by what the lower wire accepted, so a partial send
 * resumes where it stopped.
 */
#include "platform/wires/wire_layer.h"

#include <poll.h>

#include <chrono>

namespace pc {
namespace {

// How long Close waits for the lower wire to take the last bytes.
constexpr int kCloseFlushMs = 1000;

}  // namespace

bool LayerWire::Carrier() {
  TakeStored();
  if (closed_) return false;
  PassOn();
  return lower_->Carrier();
}

void LayerWire::SetDtr(bool on) {
  TakeStored();
  if (closed_) return;
  if (!on) PassOn();  // the last words before a hang-up
  lower_->SetDtr(on);
}

void LayerWire::Flush() {
  TakeStored();
  if (closed_) return;
  PassOn();
  lower_->Flush();
}

void LayerWire::Close() {
  TakeStored();
  if (closed_) return;
  closed_ = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseFlushMs);
  for (PassOn(), lower_->Flush(); Pending() > 0; PassOn(), lower_->Flush()) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    int fd = lower_->WriteFd();
    // Without a descriptor there is nothing to wait on, so what is still held is given up.
    if (left <= 0 || fd < 0) break;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
  }
  lower_->Close();
}

void LayerWire::TakeStoredNow() {
  const size_t stored = static_cast<size_t>(put_ - room_.data());
  // Cleared before Encode, so that a nested TakeStored finds no room and can't encode the same
  // bytes twice.
  put_ = put_end_ = nullptr;
  if (stored == 0) return;
  Encode(room_.data(), stored);
  PassOn();
}

void LayerWire::PassOn() {
  while (Pending() > 0) {
    size_t n = lower_->Send(reinterpret_cast<const uint8_t*>(out_.data()) + out_pos_, Pending());
    if (n == 0) break;
    out_pos_ += n;
  }
  // Sent bytes stay at the front until 4096 have gathered, which spares moving the rest after each
  // small partial send.
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ >= 4096) {
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
}

}  // namespace pc
