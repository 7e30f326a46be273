#include "platform/chips/pic8259.h"

#include <string>
#include <vector>

#include "platform/cpu/cpu.h"
#include "platform/chips/memory_ports.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

// One step on the controller: 'r' raises request line n, 'c' clears it, 'm' writes
// the mask n, 'o' writes command n to port 20h, 'a' acknowledges and expects
// vector n (-1: none may be served), 'i' expects the in-service register n.
struct Step {
  char op;
  int n;
};

struct Scenario {
  const char* what;
  std::vector<Step> steps;
};

TEST(Pic8259Test, PriorityMaskAndEndOfInterrupt) {
  const Scenario scenarios[] = {
      {"power-on mask leaves the serial lines closed", {{'r', 4}, {'r', 3}, {'a', -1}, {'m', 0xA8}, {'a', 0x0C}}},
      {"line 3 goes before line 4",
       {{'m', 0}, {'r', 4}, {'r', 3}, {'a', 0x0B}, {'i', 0x08}, {'a', -1}, {'c', 3}, {'o', 0x20}, {'a', 0x0C}}},
      {"a request still held after its end of interrupt comes again (level)",
       {{'m', 0}, {'r', 4}, {'a', 0x0C}, {'a', -1}, {'o', 0x20}, {'a', 0x0C}, {'c', 4}, {'o', 0x20}, {'a', -1}}},
      {"a higher priority nests; non-specific EOI ends the highest in service",
       {{'m', 0}, {'r', 4}, {'a', 0x0C}, {'r', 3}, {'a', 0x0B}, {'i', 0x18}, {'c', 3}, {'o', 0x20}, {'i', 0x10}}},
      {"a lower priority waits for the end of a higher one",
       {{'m', 0}, {'r', 3}, {'a', 0x0B}, {'r', 5}, {'a', -1}, {'c', 3}, {'o', 0x20}, {'a', 0x0D}}},
      {"specific EOI ends the line it names",
       {{'m', 0}, {'r', 4}, {'a', 0x0C}, {'r', 3}, {'a', 0x0B}, {'o', 0x64}, {'i', 0x08}}},
      {"masking a request in progress keeps it from being served again",
       {{'m', 0}, {'r', 4}, {'a', 0x0C}, {'m', 0x10}, {'o', 0x20}, {'a', -1}, {'m', 0}, {'a', 0x0C}}},
      {"a cleared request is not served", {{'m', 0}, {'r', 7}, {'c', 7}, {'a', -1}}},
      {"lines outside 0..7 are not wired", {{'m', 0}, {'r', 8}, {'r', -1}, {'a', -1}}},
      {"EOI with nothing in service changes nothing", {{'m', 0}, {'o', 0x20}, {'i', 0}, {'r', 0}, {'a', 0x08}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    pc::Pic8259 pic;
    int index = 0;
    for (const Step& step : s.steps) {
      SCOPED_TRACE(index++);
      switch (step.op) {
        case 'r': pic.SetRequest(step.n, true); break;
        case 'c': pic.SetRequest(step.n, false); break;
        case 'm': pic.Out(0x21, static_cast<uint8_t>(step.n)); break;
        case 'o': pic.Out(0x20, static_cast<uint8_t>(step.n)); break;
        case 'a': EXPECT_EQ(pic.Acknowledge(), step.n); break;
        case 'i': EXPECT_EQ(pic.in_service(), step.n); break;
      }
    }
  }
}

TEST(Pic8259Test, PortsReadMaskAndTheSelectedRegister) {
  pc::Pic8259 pic;
  EXPECT_EQ(pic.In(0x21), 0xB8);
  pic.Out(0x21, 0x00);
  EXPECT_EQ(pic.In(0x21), 0x00);
  pic.SetRequest(4, true);
  pic.SetRequest(1, true);
  EXPECT_EQ(pic.In(0x20), 0x12);  // the request register after power-on
  EXPECT_EQ(pic.Acknowledge(), 0x09);
  pic.Out(0x20, 0x0B);
  EXPECT_EQ(pic.In(0x20), 0x02);  // in service
  pic.Out(0x20, 0x0A);
  EXPECT_EQ(pic.In(0x20), 0x12);
  pic.Out(0x20, 0x11);  // an initialisation word does not disturb it
  EXPECT_EQ(pic.In(0x21), 0x00);
  EXPECT_EQ(pic.in_service(), 0x02);
}

class PicOnMachineTest : public testing_support::MachineTest {};

int g_runs = 0;
void CountingHandler() { ++g_runs; }  // sends no EOI: the line stays in service

TEST_F(PicOnMachineTest, TheMachineServesItsRequestsAndWaitsForTheEnd) {
  pc::AttachMemoryWire(machine.get(), 2, /*fossil=*/false);
  EXPECT_EQ(pc::InPort(0x21), 0xB8);
  g_runs = 0;
  pc::SetIntVec(0x0B, CountingHandler);
  pc::OutPort(0x21, 0xB0);        // COM2's IRQ 3 open
  pc::OutPort(0x2F8 + 1, 0x02);   // THR-empty interrupt: requested at once
  pc::OutPort(0x2F8 + 4, 0x08);   // OUT2 lets it out
  EXPECT_EQ(g_runs, 1);
  pc::Idle();
  EXPECT_EQ(g_runs, 1);  // in service until its end of interrupt
  pc::OutPort(0x20, 0x0B);
  EXPECT_EQ(pc::InPort(0x20), 0x08);
  pc::OutPort(0x20, 0x20);  // the chip still requests (its IIR was never read)
  EXPECT_EQ(g_runs, 2);
}

}  // namespace

}  // namespace vellomar
