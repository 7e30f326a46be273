// The serial side of the emulated PC for the comm tests: the interrupt controller,
// UARTs on memory wires whose far end the test plays, a caller that acts on the
// virtual clock while the door waits, and a FOSSIL double that records every
// register block it is given.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/uart_driver.h"
#include "platform/chips/com_ports.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "platform/wires/memory_wire.h"
#include "platform/chips/pic8259.h"
#include "platform/chips/uart8250.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace comm_rig {

// A UART on the bus and the caller's end of its wire.
struct SerialPort {
  pc::Uart8250* uart = nullptr;
  std::shared_ptr<pc::MemoryWire::Side> caller;
};

// A device that answers no port but, at every poll, runs the caller's actions that
// are due on the virtual clock: the caller doing something while the door waits.
class CallerScript : public pc::Device {
 public:
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Poll() override {
    uint64_t now = pc::Pc().clock().Millis();
    for (Action& a : actions_) {
      if (!a.done && now >= a.at_ms) {
        a.done = true;
        a.act();
      }
    }
  }
  void At(uint64_t at_ms, std::function<void()> act) { actions_.push_back(Action{at_ms, std::move(act)}); }
  // True when every action has run.
  bool AllDone() const {
    for (const Action& a : actions_)
      if (!a.done) return false;
    return true;
  }

 private:
  struct Action {
    uint64_t at_ms;
    std::function<void()> act;
    bool done = false;
  };
  std::vector<Action> actions_;
};

// A register block the door handed to interrupt 14h.
struct FossilCall {
  pc::Registers in;
};

// Where a UART answers in a test machine (COM`com`, a memory wire attached).
struct PortSpec {
  int com;
  uint16_t base;
  int irq;
};

class CommTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    UartReset();
    auto script = std::make_unique<CallerScript>();
    script_ = script.get();
    machine->AddDevice(std::move(script));
  }

  // Builds the serial hardware: the 8259, a UART with a memory wire for each spec
  // and, when `fossil`, the emulated FOSSIL driver over the same wires.
  void InstallHardware(const std::vector<PortSpec>& specs, bool fossil) {
    std::array<pc::ComPort, 8> ports;
    for (const PortSpec& spec : specs) {
      auto side = std::make_shared<pc::MemoryWire::Side>();
      ports[spec.com - 1].base = spec.base;
      ports[spec.com - 1].irq = spec.irq;
      ports[spec.com - 1].wire = std::make_unique<pc::MemoryWire>(side);
      ports_[spec.com - 1].caller = side;
    }
    pic_ = pc::InstallSerialHardware(machine.get(), std::move(ports), fossil);
    for (const PortSpec& spec : specs)
      ports_[spec.com - 1].uart = dynamic_cast<pc::Uart8250*>(machine->FindDevice(spec.base));
  }

  SerialPort& Port(int com) { return ports_[com - 1]; }

  // The caller does `act` once `after_ms` have passed from now.
  void CallerAfter(uint64_t after_ms, std::function<void()> act) {
    script_->At(clock->Millis() + after_ms, std::move(act));
  }

  // The caller sends `bytes`; the machine runs a few idle passes, in which the UART
  // takes them as the door's handler makes room.
  void CallerSends(SerialPort& p, const std::string& bytes, int passes = 4) {
    p.caller->Put(bytes);
    for (int i = 0; i < passes; ++i) pc::Idle();
  }

  // Installs a FOSSIL double instead of the emulated driver: every call is
  // recorded, `answer` fills in the result.
  void LoadFossilDouble(std::function<void(pc::Registers*)> answer = {}) {
    machine->set_fossil([this, answer](pc::Registers* regs) {
      fossil_calls.push_back(FossilCall{*regs});
      if (answer) answer(regs);
    });
  }

  pc::Pic8259* pic_ = nullptr;
  CallerScript* script_ = nullptr;
  std::array<SerialPort, 8> ports_;
  std::vector<FossilCall> fossil_calls;
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace comm_rig

}  // namespace vellomar
