// What the processor did, in the order it did it: each port read and write with its
// byte, each CLI and STI, each hardware interrupt taken and its return, and each
// write of the vector table. A driver's correctness is largely this order (the
// divisor latch selected before the divisor is written, the controller's mask
// changed only with interrupts off), so the tests of the drivers record it on the
// machine (Machine::StartTrace) and compare it with the steps the chips require.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct BusEvent {
  enum Kind : uint8_t {
    kIn,         // a port read: port, the byte read
    kOut,        // a port write: port, the byte written
    kCli,        // the program disabled interrupts
    kSti,        // the program enabled interrupts
    kInterrupt,  // a hardware interrupt was taken: value = its vector
    kReturn,     // its handler returned (IRET)
    kSetVector,  // the program set an interrupt vector: value = its number
  };
  Kind kind = kIn;
  uint16_t port = 0;
  uint8_t value = 0;
  uint64_t ms = 0;  // the machine's clock when it happened

  // "in 3FD 60", "out 3FB 80", "cli", "sti", "int 0C", "iret", "vec 0C": the
  // numbers in hexadecimal, as the chips' data sheets write them.
  std::string Text() const;
};

// The texts of `events`, for comparing a trace with a table of expected steps.
std::vector<std::string> TraceText(const std::vector<BusEvent>& events);

}  // namespace pc
