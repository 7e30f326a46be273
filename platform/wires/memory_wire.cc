/*
 * Moves bytes between the PC and the shared Side, and records there how the PC drives the line.
 */
#include "platform/wires/memory_wire.h"

#include <algorithm>

namespace pc {

size_t MemoryWire::Receive(uint8_t* buffer, size_t size) {
  // Bytes already queued are still received after the carrier drops or the wire closes.
  size_t n = std::min(size, side_->to_pc.size());
  for (size_t i = 0; i < n; ++i) {
    buffer[i] = side_->to_pc.front();
    side_->to_pc.pop_front();
  }
  return n;
}

size_t MemoryWire::Send(const uint8_t* buffer, size_t size) {
  if (side_->closed) return 0;
  size_t n = std::min(size, side_->accept_limit);
  side_->from_pc.append(reinterpret_cast<const char*>(buffer), n);
  // With a limit of 3, a send of 5 takes 3 and the next takes 0; SIZE_MAX means no limit.
  if (side_->accept_limit != SIZE_MAX) side_->accept_limit -= n;
  return n;
}

void MemoryWire::SetDtr(bool on) {
  if (side_->dtr && !on) ++side_->dtr_drops;
  side_->dtr = on;
}

void MemoryWire::SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) {
  side_->speed = bps;
  side_->data_bits = data_bits;
  side_->parity = parity;
  side_->stop_bits = stop_bits;
  ++side_->line_changes;
}

}  // namespace pc
