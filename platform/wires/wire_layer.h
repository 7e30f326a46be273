// A wire over another wire that turns the door's output into bytes of its own
// (the telnet protocol, UTF-8): those bytes wait in a buffer inside the wire and
// are handed to the lower wire as fast as it takes them. The modem lines, the
// descriptors and the line settings are the lower wire's; dropping DTR and
// closing hand on what is held first (Close waits up to a second for it).
//
// While nothing waits for the lower wire the layer offers room for the door's
// bytes (Wire::put_), so that the UART and the FOSSIL driver, which move a byte
// per call, store them without a call; every call of the layer first encodes
// what was stored there, in order, and hands it on (TakeStored), as a Send of
// those bytes would have done.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wires/wire.h"

namespace pc {

class LayerWire : public Wire {
 public:
  explicit LayerWire(std::unique_ptr<Wire> lower) : lower_(std::move(lower)) {}

  bool Carrier() override;
  bool Ring() override {
    TakeStored();
    return !closed_ && lower_->Ring();
  }
  void SetDtr(bool on) override;
  bool HasModemLines() const override { return lower_->HasModemLines(); }
  void SetRts(bool on) override {
    TakeStored();
    if (!closed_) lower_->SetRts(on);
  }
  void SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) override {
    TakeStored();
    if (!closed_) lower_->SetLine(bps, data_bits, parity, stop_bits);
  }
  int ReadFd() const override { return closed_ ? -1 : lower_->ReadFd(); }
  int WriteFd() const override { return closed_ ? -1 : lower_->WriteFd(); }
  int LinesWatchMs() const override { return closed_ ? -1 : lower_->LinesWatchMs(); }
  void Flush() override;
  void Close() override;

 protected:
  // Bytes held for the lower wire.
  size_t Pending() const { return out_.size() - out_pos_; }
  // Hands the held bytes to the lower wire as far as it takes them.
  void PassOn();
  // The door's bytes in the layer's own form, appended to out_.
  virtual void Encode(const uint8_t* bytes, size_t size) = 0;
  // What the door stored in the room is encoded and handed on, and the room
  // taken back; first in every call of the layer.
  void TakeStored() {
    if (put_end_ != nullptr) [[unlikely]] TakeStoredNow();
  }
  // Offers the room again when nothing waits for the lower wire; last in Send.
  void OfferRoom() {
    if (closed_ || Pending() != 0) return;
    put_ = room_.data();
    put_end_ = put_ + room_.size();
  }

  std::unique_ptr<Wire> lower_;
  std::string out_;  // bytes for the lower wire, from out_pos_ on
  size_t out_pos_ = 0;
  bool closed_ = false;

 private:
  void TakeStoredNow();
  // Door bytes between two calls: few enough that what they encode to stays a
  // small buffer's worth even when the lower wire is full.
  std::array<uint8_t, 256> room_{};
};

}  // namespace pc
