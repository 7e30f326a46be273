// A wire in memory, for tests: the test plays the caller's side. Bytes the test
// puts in arrive at the PC; bytes the PC sends are kept for the test to read. The
// caller's side can stop taking bytes (CTS off), drop carrier and ring.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/wire.h"

namespace pc {

class MemoryWire : public Wire {
 public:
  struct Side {
    std::deque<uint8_t> to_pc;  // the caller's bytes, not yet received
    std::string from_pc;        // everything the PC sent
    bool carrier = true;
    bool ring = false;
    size_t accept_limit = SIZE_MAX;  // the caller takes at most this many more bytes
    bool dtr = false, rts = false;
    int dtr_drops = 0;  // how often DTR went from on to off
    bool closed = false;
    uint32_t speed = 0;
    int data_bits = 0, stop_bits = 0;
    char parity = 0;
  };

  // The test keeps the shared side to play the caller.
  explicit MemoryWire(std::shared_ptr<Side> side) : side_(std::move(side)) {}

  size_t Receive(uint8_t* buffer, size_t size) override;
  size_t Send(const uint8_t* buffer, size_t size) override;
  bool Carrier() override { return side_->carrier && !side_->closed; }
  bool Ring() override { return side_->ring; }
  bool ClearToSend() override { return side_->accept_limit > 0 && !side_->closed; }
  void SetDtr(bool on) override;
  void SetRts(bool on) override { side_->rts = on; }
  void SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) override;
  void Close() override { side_->closed = true; }

 private:
  std::shared_ptr<Side> side_;
};

}  // namespace pc
