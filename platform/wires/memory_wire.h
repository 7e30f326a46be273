// A wire in memory, for tests: the test plays the caller's side. Bytes the test
// puts in arrive at the PC; bytes the PC sends are kept for the test to read. The
// caller's side can stop taking bytes (CTS off), drop carrier and ring.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/wires/wire.h"

namespace pc {

class MemoryWire : public Wire {
 public:
  struct Side {
    std::deque<uint8_t> to_pc;  // the caller's bytes, not yet received
    std::string from_pc;        // everything the PC sent
    bool carrier = true;
    bool ring = false;
    // The caller takes at most this many more bytes (each byte taken counts it
    // down): a caller who stops reading. 0 is CTS off.
    size_t accept_limit = SIZE_MAX;
    bool dtr = false, rts = false;  // as the PC drives them
    int dtr_drops = 0;  // how often DTR went from on to off
    bool closed = false;  // the PC closed the wire: no carrier, takes nothing
    uint32_t speed = 0;  // the line as the PC set it last (0: never set)
    int data_bits = 0, stop_bits = 0;
    char parity = 0;
    int line_changes = 0;  // calls of SetLine

    void Put(const std::string& bytes) { to_pc.insert(to_pc.end(), bytes.begin(), bytes.end()); }
  };

  // The test keeps the shared side to play the caller.
  explicit MemoryWire(std::shared_ptr<Side> side) : side_(std::move(side)) {}

  size_t Receive(uint8_t* buffer, size_t size) override;
  size_t Send(const uint8_t* buffer, size_t size) override;
  bool Carrier() override { return side_->carrier && !side_->closed; }
  bool Ring() override { return side_->ring; }
  bool ClearToSend() override { return side_->accept_limit > 0 && !side_->closed; }
  void SetDtr(bool on) override;
  bool HasModemLines() const override { return true; }  // the test plays a modem's lines
  void SetRts(bool on) override { side_->rts = on; }
  void SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) override;
  void Close() override { side_->closed = true; }

 private:
  std::shared_ptr<Side> side_;
};

}  // namespace pc
