// The UART driver: runs the node's serial port directly. It programs an
// 8250-compatible UART and the first 8259 interrupt controller, receives through
// its own hardware interrupt handler into a ring buffer, and sends by polling, one
// byte at a time, honouring CTS and XON/XOFF. One port at a time.
//
// Concurrency: the receive handler interrupts the main line at any platform call.
// It writes the ring only at `head` and increments `count`; the main line reads only
// at `tail` and decrements `count`; the XOFF hold flag is written by the handler and
// read by UartSendByte. Each change of `count` is one indivisible step, so nothing
// else is locked. Interrupts are disabled only around the transmit register write,
// the register and mask changes of UartOpen and the restore of UartClose.
//
// A full ring (8192 bytes) stores nothing more: the next byte stays in the UART,
// whose received-data interrupt the handler switches off (IER 00h) so that nothing
// keeps interrupting; UartReadByte switches it on again (IER 01h) once there is
// room, and the UART then delivers the byte it held.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cpu/cpu.h"

namespace vellomar {

// The ring has 8193 slots (0 to 8192) and holds at most 8192 bytes.
constexpr uint16_t kUartRingLast = 8192;
constexpr uint16_t kUartRingLimit = 8192;

struct UartState {
  bool open = false;
  uint16_t port = 0;
  uint16_t base = 0;  // 0 until a port has been opened: nothing is touched
  uint16_t irq = 0;
  uint16_t vector = 0;
  std::array<uint8_t, kUartRingLast + 1> ring{};
  uint16_t head = 0;   // next slot the handler writes
  uint16_t tail = 0;   // next slot the main line reads
  uint16_t count = 0;  // bytes waiting, never more than 8192
  bool xoff_hold = false;
  uint8_t saved_lcr = 0;
  uint8_t saved_ier = 0;
  uint8_t saved_mask = 0;
  pc::InterruptHandler saved_vector = nullptr;
};

// The driver's state, shared by the main line and the receive handler.
UartState& Uart();

// Program start: port closed and none in use, ring empty, no XOFF hold.
void UartReset();

// Programs the port and installs the receive handler; an open port is closed first.
// The standard base address and IRQ of port 1..8 are used unless `irq_override` is
// not 0, in which case the three overrides replace them together.
// Returns false and leaves the port closed (touching nothing) when the settings
// name no usable port: a port number outside 1..8 without overrides, an IRQ above 7
// (only the first interrupt controller is served), a vector above FFh or a base
// address of 0. A speed of 0 leaves the divisor latch as it was.
bool UartOpen(uint16_t port, uint16_t speed, uint16_t base_override, uint16_t irq_override,
              uint16_t vector_override, uint8_t data_bits, char parity, uint8_t stop_bits);

// Puts back the IER, LCR, interrupt mask and vector found by UartOpen. DTR stays as
// it is, so the caller stays connected. Nothing when the port is not open.
void UartClose();

// Sends one byte, waiting for CTS, the transmit holding register and the end of an
// XOFF hold. A lost carrier ends every one of these waits; the byte is then sent
// anyway. The waits are held sends (comm/held_send.h): bounded, the sysop's keys
// watched, the processor given back to the platform on every pass.
void UartSendByte(uint8_t b);

// True when received bytes wait in the ring.
bool UartCharWaiting();
// The oldest waiting byte. REQUIRES: UartCharWaiting(); with nothing waiting it
// returns 0 and changes nothing.
uint8_t UartReadByte();
// Discards all waiting bytes.
void UartFlushInput();

// True when DCD is set in any of up to 1000 reads of the modem status register.
bool UartCarrier();
// The ring indicator (MSR bit 6).
bool UartRing();
// Drops DTR, RTS and OUT2 for one second, then raises DTR and RTS. OUT2 stays off
// until the next UartSendByte, so received bytes raise no interrupt meanwhile.
void UartHangUp();

}  // namespace vellomar
