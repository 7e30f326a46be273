// The fast way of a port access. The chip the program has opened keeps some of
// its ports answered (DirectPorts), and the installed machine keeps a countdown
// of the accesses that may take that way with nothing else to do (FastPorts; see
// Machine::Refill): no trace running, no request up, every polled chip resting for
// at least that many more passes. InPort and OutPort try it in line, in the
// caller's own code, and so do CLI and STI; every other access is InPortLong /
// OutPortLong (machine.cc), which sets the countdown afresh.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cpu/byte_room.h"

namespace pc {

// What the chip the program has opened lets the machine do without calling it
// (Device::ServeDirect), per register from its base; the chip keeps it current.
struct DirectPorts {
  // The byte a read answers without changing anything, or -1 where the read must
  // ask the chip.
  std::array<int16_t, 8> ready = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The value whose write changes nothing (a driver rewriting the MCR it set), or
  // -1.
  std::array<int16_t, 8> unchanged = {-1, -1, -1, -1, -1, -1, -1, -1};
  // A byte written to +0 is a byte for this receiver (the chip's wire) and nothing
  // else: it goes into the room the receiver offers (ByteRoom::TryPut) when there
  // is some; null: ask the chip.
  ByteRoom* thr_room = nullptr;
};

struct FastPorts {
  static constexpr uint32_t kNoDirectBase = 0x10008;  // no port minus it is below 8
  uint32_t left = 0;    // accesses that may still take the fast way
  uint32_t budget = 0;  // what the countdown was set to
  uint32_t writes = 0;  // fast writes since, each a look of its own besides its pass
  // The open chip's ports: none while the base lies beyond the bus.
  uint32_t base = kNoDirectBase;
  const DirectPorts* direct = nullptr;
  bool* interrupts_enabled = nullptr;  // the processor's interrupt flag
};

namespace internal {
// The installed machine's (a countdown at 0 while none is installed).
extern FastPorts* g_fast_ports;
}  // namespace internal

uint8_t InPortLong(uint16_t port);
void OutPortLong(uint16_t port, uint8_t value);
void DisableInterruptsLong();
void EnableInterruptsLong();

// CLI and STI: while the countdown runs there is no trace to record them in and
// no request that STI would serve.
inline void DisableInterrupts() {
  FastPorts& f = *internal::g_fast_ports;
  if (f.left != 0) [[likely]] {
    *f.interrupts_enabled = false;
    return;
  }
  DisableInterruptsLong();
}

inline void EnableInterrupts() {
  FastPorts& f = *internal::g_fast_ports;
  if (f.left != 0) [[likely]] {
    *f.interrupts_enabled = true;
    return;
  }
  EnableInterruptsLong();
}

inline uint8_t InPort(uint16_t port) {
  FastPorts& f = *internal::g_fast_ports;
  const uint32_t reg = static_cast<uint32_t>(port) - f.base;
  if (f.left != 0 && reg < 8) [[likely]] {
    const int16_t ready = f.direct->ready[reg];
    if (ready >= 0) [[likely]] {
      --f.left;
      return static_cast<uint8_t>(ready);
    }
  }
  return InPortLong(port);
}

inline void OutPort(uint16_t port, uint8_t value) {
  FastPorts& f = *internal::g_fast_ports;
  const uint32_t reg = static_cast<uint32_t>(port) - f.base;
  if (f.left != 0 && reg < 8) [[likely]] {
    if (f.direct->unchanged[reg] == value || (reg == 0 && f.direct->thr_room && f.direct->thr_room->TryPut(value)))
        [[likely]] {
      --f.left;
      ++f.writes;
      return;
    }
  }
  OutPortLong(port, value);
}

}  // namespace pc
