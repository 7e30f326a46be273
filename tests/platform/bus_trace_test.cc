// The machine's bus trace: what it records, in which order, and that it records
// nothing while it is off.
#include "platform/cpu/bus_trace.h"

#include <string>
#include <vector>

#include "platform/chips/pic8259.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using Trace = std::vector<std::string>;

// A latch at port 300h that raises IRQ 5 when 1 is written to it and drops it
// when 0 is.
class RequestLatch : public pc::Device {
 public:
  explicit RequestLatch(pc::Pic8259* pic) : pic_(pic) {}
  bool Handles(uint16_t port) const override { return port == 0x300; }
  uint8_t In(uint16_t) override { return value_; }
  void Out(uint16_t, uint8_t value) override {
    value_ = value;
    pic_->SetRequest(5, value != 0, this);
  }

 private:
  pc::Pic8259* pic_;
  uint8_t value_ = 0;
};

// The handler of IRQ 5: takes the request back and ends the interrupt.
void LatchHandler() {
  pc::OutPort(0x300, 0x00);
  pc::OutPort(0x20, 0x20);
}

class BusTraceTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    auto pic = std::make_unique<pc::Pic8259>();
    pic_ = pic.get();
    machine->AddDevice(std::move(pic));
    machine->set_interrupt_source(pic_);
    machine->AddDevice(std::make_unique<RequestLatch>(pic_));
  }
  pc::Pic8259* pic_ = nullptr;
};

TEST_F(BusTraceTest, RecordsPortsFlagVectorsAndInterruptsInOrder) {
  pc::OutPort(0x21, 0x98);  // before the trace: not recorded
  machine->StartTrace();
  EXPECT_TRUE(machine->tracing());
  pc::SetIntVec(0x0D, LatchHandler);
  pc::DisableInterrupts();
  pc::OutPort(0x300, 0x01);  // requested with interrupts off: waits
  EXPECT_EQ(pc::InPort(0x300), 0x01);
  pc::InPort(0x3F8);  // nothing answers: FFh
  clock->Advance(5);
  pc::EnableInterrupts();  // served here
  std::vector<pc::BusEvent> events = machine->TakeTrace();
  EXPECT_FALSE(machine->tracing());
  EXPECT_EQ(pc::TraceText(events), (Trace{"vec 0D", "cli", "out 300 01", "in 300 01", "in 3F8 FF", "sti", "int 0D",
                                          "out 300 00", "out 20 20", "iret"}));
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[4].ms, 0u);
  EXPECT_EQ(events[5].ms, 5u);

  // Off again: nothing more is recorded, and a new trace starts empty.
  pc::OutPort(0x300, 0x01);
  pc::DisableInterrupts();
  pc::EnableInterrupts();
  machine->StartTrace();
  EXPECT_EQ(pc::TraceText(machine->TakeTrace()), Trace{});
}

// A write is recorded before the interrupt it raised; a read after the
// interrupts its look delivered.
TEST_F(BusTraceTest, AWriteComesBeforeTheInterruptItRaises) {
  pc::SetIntVec(0x0D, LatchHandler);
  pc::OutPort(0x21, 0x98);
  std::vector<std::string> seen;
  machine->StartTrace([&seen](const pc::BusEvent& e) { seen.push_back(e.Text()); });
  pc::OutPort(0x300, 0x01);
  pc::InPort(0x300);
  Trace expected = {"out 300 01", "int 0D", "out 300 00", "out 20 20", "iret", "in 300 00"};
  EXPECT_EQ(pc::TraceText(machine->TakeTrace()), expected);
  EXPECT_EQ(seen, expected) << "the observer sees each event as it is recorded";
}

}  // namespace

}  // namespace vellomar
