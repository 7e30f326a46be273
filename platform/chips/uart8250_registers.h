// The 8250 UART's registers by their offset from the chip's base, and the bits
// of each, as the chip documents them (uart8250.h tells what each does here).
#pragma once

#include <cstdint>

namespace pc {

namespace uart8250 {

// Offsets from the base.
enum Register : unsigned {
  kRbrThr = 0,  // RBR (read), THR (write); divisor latch low byte while DLAB is set
  kIer = 1,     // divisor latch high byte while DLAB is set
  kIir = 2,     // read; writes vanish (no FIFO control register)
  kLcr = 3,
  kMcr = 4,
  kLsr = 5,
  kMsr = 6,
  kScr = 7,
};

constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLcrFraming = 0x3F;  // word length, stop bits, parity
constexpr uint8_t kLcrWordLength = 0x03, kLcrTwoStopBits = 0x04, kLcrParity = 0x08;
constexpr uint8_t kIerReceived = 0x01, kIerThrEmpty = 0x02, kIerLineStatus = 0x04, kIerModem = 0x08;
constexpr uint8_t kIerBits = 0x0F;
constexpr uint8_t kIirNone = 0x01, kIirReceived = 0x04, kIirThrEmpty = 0x02, kIirModem = 0x00;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kMcrBits = 0x1F;
constexpr uint8_t kLsrDataReady = 0x01, kLsrThrEmpty = 0x20, kLsrTxEmpty = 0x40;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrRingEnded = 0x04, kMsrDeltaDcd = 0x08;

}  // namespace uart8250

}  // namespace pc
