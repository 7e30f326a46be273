// The UART driver: port programming, the receive interrupt handler and the polled
// transmit path.
#include "comm/uart_driver.h"

#include "comm/held_send.h"
#include "platform/cpu/machine.h"

namespace vellomar {

namespace {

// UART registers, as offsets from the base address.
constexpr uint16_t kRbrThr = 0;  // divisor latch low byte while DLAB is set
constexpr uint16_t kIer = 1;     // divisor latch high byte while DLAB is set
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;

constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kIerReceivedData = 0x01;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrSending = 0x0B;  // DTR, RTS, OUT2
constexpr uint8_t kMcrHungUp = 0x03;   // DTR, RTS
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;

// The first interrupt controller.
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kPicEndOfInterrupt = 0x20;

constexpr uint8_t kXoff = 0x13;
constexpr uint8_t kXon = 0x11;

constexpr int kCarrierReads = 1000;
constexpr int kHangUpMs = 1000;

struct StandardPort {
  uint16_t base;
  uint16_t irq;
};
// COM1 to COM8.
constexpr StandardPort kStandardPorts[8] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
};

UartState g_uart;

uint8_t LineControlValue(uint8_t data_bits, char parity, uint8_t stop_bits) {
  uint8_t value = 0;
  if (parity == 'E') value += 0x18;       // parity on, even
  else if (parity == 'O') value += 0x08;  // parity on, odd
  if (stop_bits == 2) value += 0x04;
  value += (data_bits == 7) ? 0x02 : 0x03;
  return value;
}

// The receive interrupt handler, on the port's IRQ. Only the received-data
// interrupt is enabled, so the interrupt identification register is not read.
void UartReceiveInterrupt() {
  UartState& u = g_uart;
  pc::EnableInterrupts();
  if (u.count < kUartRingLimit) {
    uint8_t c = pc::InPort(u.base + kRbrThr);
    if (c == kXoff) {
      u.xoff_hold = true;
    } else if (c == kXon) {
      u.xoff_hold = false;
    } else {
      u.xoff_hold = false;
      u.ring[u.head] = c;
      u.head = (u.head == kUartRingLast) ? 0 : static_cast<uint16_t>(u.head + 1);
      ++u.count;
    }
  } else {
    // The ring is full: the byte stays in the receive register. The UART would
    // keep requesting for it (or, behind an edge-triggered controller, never ask
    // again), so its received-data interrupt is switched off here and switched on
    // again by UartReadByte once there is room; the UART then asks afresh.
    pc::OutPort(u.base + kIer, 0x00);
  }
  pc::DisableInterrupts();
  pc::OutPort(kPicCommand, kPicEndOfInterrupt);
}

}  // namespace

UartState& Uart() { return g_uart; }

void UartReset() { g_uart = UartState{}; }

bool UartOpen(uint16_t port, uint16_t speed, uint16_t base_override, uint16_t irq_override,
              uint16_t vector_override, uint8_t data_bits, char parity, uint8_t stop_bits) {
  UartState& u = g_uart;
  if (u.open) UartClose();

  uint16_t base = 0, irq = 0, vector = 0;
  if (port >= 1 && port <= 8) {
    base = kStandardPorts[port - 1].base;
    irq = kStandardPorts[port - 1].irq;
    vector = static_cast<uint16_t>(irq + 8);
  }
  if (irq_override != 0) {
    irq = irq_override;
    base = base_override;
    vector = vector_override;
  }
  // Only IRQ 0 to 7 of the first controller can be masked and acknowledged.
  if (base == 0 || irq > 7 || vector > 0xFF) {
    u.base = 0;  // no port in use: the other operations touch nothing
    return false;
  }

  u.port = port;
  u.base = base;
  u.irq = irq;
  u.vector = vector;

  u.saved_lcr = pc::InPort(base + kLcr);
  pc::OutPort(base + kLcr, LineControlValue(data_bits, parity, stop_bits));

  u.saved_vector = pc::GetIntVec(static_cast<uint8_t>(vector));
  pc::SetIntVec(static_cast<uint8_t>(vector), UartReceiveInterrupt);

  pc::DisableInterrupts();
  pc::OutPort(base + kLcr, static_cast<uint8_t>(pc::InPort(base + kLcr) & ~kLcrDlab));
  pc::InPort(base + kLsr);
  pc::InPort(base + kRbrThr);
  // The divisor goes in with interrupts off and before the IRQ is unmasked: while
  // DLAB is set a receive interrupt would read the divisor latch as a byte.
  if (speed != 0) {
    uint8_t lcr = static_cast<uint8_t>(pc::InPort(base + kLcr) | kLcrDlab);
    pc::OutPort(base + kLcr, lcr);
    uint16_t divisor = static_cast<uint16_t>(115200u / speed);
    pc::OutPort(base + kRbrThr, static_cast<uint8_t>(divisor & 0xFF));
    pc::OutPort(base + kIer, static_cast<uint8_t>(divisor >> 8));
    pc::OutPort(base + kLcr, static_cast<uint8_t>(lcr & ~kLcrDlab));
  }
  u.saved_mask = pc::InPort(kPicMask);
  pc::OutPort(kPicMask, static_cast<uint8_t>(u.saved_mask & ~(1u << irq)));
  u.saved_ier = pc::InPort(base + kIer);
  pc::OutPort(base + kIer, kIerReceivedData);
  pc::OutPort(base + kMcr, static_cast<uint8_t>(pc::InPort(base + kMcr) | kMcrOut2));
  pc::EnableInterrupts();

  u.open = true;
  return true;
}

void UartClose() {
  UartState& u = g_uart;
  if (!u.open) return;
  pc::DisableInterrupts();
  pc::OutPort(u.base + kIer, u.saved_ier);
  pc::OutPort(u.base + kLcr, u.saved_lcr);
  pc::OutPort(kPicMask, u.saved_mask);
  pc::EnableInterrupts();
  pc::SetIntVec(static_cast<uint8_t>(u.vector), u.saved_vector);
  u.open = false;
}

void UartSendByte(uint8_t b) {
  UartState& u = g_uart;
  if (u.base == 0) return;
  pc::OutPort(u.base + kMcr, kMcrSending);
  // A caller whose line is gone may never raise CTS again nor take the byte that
  // empties the transmit register, so both waits end with the carrier; and one who
  // stops reading (or never sends XON) ends them after the held send's bound.
  // A wait that finds the carrier gone after it has waited ends the call there
  // (the door's held send does; the driver alone sends the byte anyway), so the
  // rest of a long text does not take the waits' way byte by byte into a line
  // that is gone.
  HeldSend wait;
  bool gone = false;
  auto carrier = [&gone] {
    if (UartCarrier()) return true;
    gone = true;
    return false;
  };
  while ((pc::InPort(u.base + kMsr) & kMsrCts) == 0 && carrier() && wait.Pass()) {}
  while ((pc::InPort(u.base + kLsr) & kLsrThrEmpty) == 0 && carrier() && wait.Pass()) {}
  while (u.xoff_hold && carrier() && wait.Pass()) {}
  if (gone && wait.Waited()) [[unlikely]] wait.LineGone();
  pc::DisableInterrupts();
  pc::OutPort(u.base + kRbrThr, b);
  pc::EnableInterrupts();
}

bool UartCharWaiting() { return g_uart.count != 0; }

uint8_t UartReadByte() {
  UartState& u = g_uart;
  if (u.count == 0) return 0;
  bool was_full = u.count >= kUartRingLimit;
  uint8_t c = u.ring[u.tail];
  u.tail = (u.tail == kUartRingLast) ? 0 : static_cast<uint16_t>(u.tail + 1);
  --u.count;
  // A full ring may have switched the received-data interrupt off; there is room
  // now, so the UART may ask again for the byte it holds.
  if (was_full && u.open) pc::OutPort(u.base + kIer, kIerReceivedData);
  return c;
}

void UartFlushInput() {
  while (UartCharWaiting()) UartReadByte();
}

bool UartCarrier() {
  if (g_uart.base == 0) return false;
  for (int i = 0; i < kCarrierReads; ++i)
    if (pc::InPort(g_uart.base + kMsr) & kMsrDcd) return true;
  return false;
}

bool UartRing() {
  if (g_uart.base == 0) return false;
  return (pc::InPort(g_uart.base + kMsr) & kMsrRi) != 0;
}

void UartHangUp() {
  if (g_uart.base == 0) return;
  pc::OutPort(g_uart.base + kMcr, 0x00);
  pc::Delay(pc::LineSpanMs(kHangUpMs));  // the modem's time to see DTR low: real time
  pc::OutPort(g_uart.base + kMcr, kMcrHungUp);
}

}  // namespace vellomar
