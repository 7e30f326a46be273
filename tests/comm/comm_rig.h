// The serial side of the emulated PC for the comm tests: the interrupt controller,
// UARTs on memory wires whose far end the test plays, a caller that acts on the
// virtual clock while the door waits, and a FOSSIL double that records every
// register block it is given.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/uart_driver.h"
#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/memory_wire.h"
#include "platform/pic8259.h"
#include "platform/uart8250.h"
#include "tests/support/test_machine.h"

namespace comm_rig {

// A UART on the bus and the caller's end of its wire.
struct SerialPort {
  pc::Uart8250* uart = nullptr;
  std::shared_ptr<pc::MemoryWire::Side> caller;
};

// A device that answers no port but runs `act` at every poll: the caller doing
// something at a moment of the virtual clock while the door waits.
class CallerScript : public pc::Device {
 public:
  explicit CallerScript(std::function<void(uint64_t now_ms)> act) : act_(std::move(act)) {}
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Poll() override { act_(pc::Pc().clock().Millis()); }

 private:
  std::function<void(uint64_t)> act_;
};

// The register blocks the door hands to interrupt 14h, and what the double answers.
struct FossilCall {
  pc::Registers in;
};

class CommTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    UartReset();
    auto pic = std::make_unique<pc::Pic8259>();
    pic_ = pic.get();
    machine->AddDevice(std::move(pic));
    machine->set_interrupt_source(pic_);
  }

  SerialPort AddPort(uint16_t base, int irq) {
    SerialPort p;
    p.caller = std::make_shared<pc::MemoryWire::Side>();
    auto uart = std::make_unique<pc::Uart8250>(base, irq, std::make_unique<pc::MemoryWire>(p.caller), pic_);
    p.uart = uart.get();
    machine->AddDevice(std::move(uart));
    return p;
  }

  void AddCaller(std::function<void(uint64_t now_ms)> act) {
    machine->AddDevice(std::make_unique<CallerScript>(std::move(act)));
  }

  // The caller sends `bytes`; the machine runs until the wire is drained into the
  // UART (or `passes` idle passes have gone by).
  void CallerSends(SerialPort& p, const std::string& bytes, int passes = 4) {
    for (char c : bytes) p.caller->to_pc.push_back(static_cast<uint8_t>(c));
    for (int i = 0; i < passes; ++i) pc::Idle();
  }

  // Installs a FOSSIL double: every call is recorded, `answer` fills the result.
  void LoadFossilDouble(std::function<void(pc::Registers*)> answer = {}) {
    machine->set_fossil([this, answer](pc::Registers* regs) {
      fossil_calls.push_back(FossilCall{*regs});
      if (answer) answer(regs);
    });
  }

  pc::Pic8259* pic_ = nullptr;
  std::vector<FossilCall> fossil_calls;
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace comm_rig
