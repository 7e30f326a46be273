// A wire over another wire that turns the door's output into bytes of its own
// (the telnet protocol, UTF-8): those bytes wait in a buffer inside the wire and
// are handed to the lower wire as fast as it takes them. The modem lines, the
// descriptors and the line settings are the lower wire's; dropping DTR and
// closing hand on what is held first (Close waits up to a second for it).
#pragma once

#include <memory>
#include <string>

#include "platform/wires/wire.h"

namespace pc {

class LayerWire : public Wire {
 public:
  explicit LayerWire(std::unique_ptr<Wire> lower) : lower_(std::move(lower)) {}

  bool Carrier() override;
  bool Ring() override { return !closed_ && lower_->Ring(); }
  void SetDtr(bool on) override;
  void SetRts(bool on) override {
    if (!closed_) lower_->SetRts(on);
  }
  void SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) override {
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

  std::unique_ptr<Wire> lower_;
  std::string out_;  // bytes for the lower wire, from out_pos_ on
  size_t out_pos_ = 0;
  bool closed_ = false;
};

}  // namespace pc
