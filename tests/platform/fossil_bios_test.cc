#include "platform/chips/fossil_bios.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/cpu/cpu.h"
#include "platform/chips/memory_ports.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;

// The caller's side acting while the PC idles: `act` runs at every poll of the
// machine's devices with the number of polls so far.
class CallerAtIdle : public pc::Device {
 public:
  explicit CallerAtIdle(std::function<void(int)> act) : act_(std::move(act)) {}
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Poll() override { act_(++polls_); }

 private:
  std::function<void(int)> act_;
  int polls_ = 0;
};

class FossilTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    com1 = std::make_shared<pc::MemoryWire::Side>();
    com2 = std::make_shared<pc::MemoryWire::Side>();
    pc::AttachMemoryWires(machine.get(), {com1, com2});
  }

  pc::Registers Call(uint8_t service, uint16_t dx, uint8_t al = 0) {
    pc::Registers r;
    r.set_ah(service);
    r.set_al(al);
    r.dx = dx;
    pc::Intr(0x14, &r);
    return r;
  }

  // From the next poll on, `act` plays the caller.
  void WhileIdle(std::function<void(int)> act) { machine->AddDevice(std::make_unique<CallerAtIdle>(std::move(act))); }

  std::shared_ptr<pc::MemoryWire::Side> com1, com2;
};

TEST_F(FossilTest, InitialiseAnswersTheSignatureAndRaisesDtr) {
  com1->dtr = false;
  for (uint16_t dx : {0, 1, 2, 7}) {
    SCOPED_TRACE(dx);
    pc::Registers r = Call(0x04, dx);
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_EQ(r.bh(), 0x05);
    EXPECT_EQ(r.bl(), 0x0C);
  }
  EXPECT_TRUE(com1->dtr);
}

TEST_F(FossilTest, PortNumbersCountFromZero) {
  com2->Put("x");
  EXPECT_EQ(Call(0x0C, 0).ax, 0xFFFF);
  EXPECT_EQ(Call(0x0C, 1).ax, 'x');
  Call(0x01, 0, 'a');
  Call(0x01, 1, 'b');
  Call(0x01, 2, 'c');  // nothing attached to COM3: the byte goes nowhere
  EXPECT_EQ(com1->from_pc, "a");
  EXPECT_EQ(com2->from_pc, "b");
  EXPECT_EQ(Call(0x02, 1).ax, 'x');
}

TEST_F(FossilTest, ReadAheadDoesNotConsume) {
  com1->Put("hi");
  EXPECT_EQ(Call(0x0C, 0).ax, 'h');
  EXPECT_EQ(Call(0x0C, 0).ax, 'h');
  EXPECT_EQ(Call(0x03, 0).ah() & 0x01, 0x01);
  EXPECT_EQ(Call(0x02, 0).ax, 'h');
  EXPECT_EQ(Call(0x0C, 0).ax, 'i');
  EXPECT_EQ(Call(0x02, 0).ax, 'i');
  EXPECT_EQ(Call(0x0C, 0).ax, 0xFFFF);
  EXPECT_EQ(Call(0x03, 0).ah() & 0x01, 0);
  com1->Put(std::string(1, '\xFF'));
  EXPECT_EQ(Call(0x0C, 0).ax, 0x00FF);  // byte FFh is not "nothing waiting"
}

TEST_F(FossilTest, StatusReportsLineAndModem) {
  struct Case {
    const char* what;
    uint16_t dx;
    bool carrier, ring;
    size_t accept_limit;
    const char* waiting;
    uint16_t ax;
  } cases[] = {
      {"caller on line, idle", 0, true, false, SIZE_MAX, "", 0x6098},
      {"a byte waits", 0, true, false, SIZE_MAX, "k", 0x6198},
      {"caller stopped reading", 0, true, false, 0, "", 0x0088},
      {"carrier lost, ringing", 0, false, true, SIZE_MAX, "", 0x6058},
      {"nothing attached", 2, true, false, SIZE_MAX, "", 0x6018},
      {"a port the driver does not serve", 8, true, false, SIZE_MAX, "", 0x6018},
      {"DX far out", 0xFFFF, true, false, SIZE_MAX, "", 0x6018},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    com1->carrier = c.carrier;
    com1->ring = c.ring;
    com1->accept_limit = c.accept_limit;
    com1->to_pc.clear();
    com1->Put(c.waiting);
    EXPECT_EQ(Call(0x03, c.dx).ax, c.ax);
    if (*c.waiting != 0) {
      EXPECT_EQ(Call(0x02, 0).al(), c.waiting[0]);
    }
  }
}

TEST_F(FossilTest, LineParametersReachTheWire) {
  struct Case {
    uint8_t al;
    uint32_t speed;
    int data_bits;
    char parity;
    int stop_bits;
  } cases[] = {
      {0xA3, 2400, 8, 'N', 1}, {0x1E, 19200, 7, 'E', 2}, {0x2B, 38400, 8, 'O', 1}, {0xE3, 9600, 8, 'N', 1},
      {0x40, 300, 5, 'N', 1},  {0x91, 1200, 6, 'N', 1},  {0x63, 600, 8, 'N', 1},   {0xC7, 4800, 8, 'N', 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.al));
    pc::Registers r = Call(0x00, 0, c.al);
    EXPECT_EQ(com1->speed, c.speed);
    EXPECT_EQ(com1->data_bits, c.data_bits);
    EXPECT_EQ(com1->parity, c.parity);
    EXPECT_EQ(com1->stop_bits, c.stop_bits);
    EXPECT_EQ(r.ax & 0x0080, 0x0080);  // the status comes back
  }
}

TEST_F(FossilTest, DtrFollowsService06) {
  Call(0x06, 0, 0);
  EXPECT_FALSE(com1->dtr);
  EXPECT_EQ(com1->dtr_drops, 1);
  Call(0x06, 0, 1);
  EXPECT_TRUE(com1->dtr);
  EXPECT_TRUE(com2->dtr);  // the other port is untouched
}

TEST_F(FossilTest, TransmitWaitsUntilTheCallerTakesTheByte) {
  com1->accept_limit = 0;
  WhileIdle([this](int polls) {
    if (polls == 10) com1->accept_limit = 1;
  });
  uint64_t before = clock->Millis();
  Call(0x01, 0, 'Z');
  EXPECT_EQ(com1->from_pc, "Z");
  EXPECT_GT(clock->Millis(), before);  // it idled while waiting
}

TEST_F(FossilTest, WaitsEndWhenTheCarrierIsLost) {
  com1->accept_limit = 0;
  WhileIdle([this](int polls) {
    if (polls == 10) com1->carrier = false;
  });
  Call(0x01, 0, 'Z');
  EXPECT_EQ(com1->from_pc, "");
  EXPECT_EQ(Call(0x02, 0).ax, 0x8000);  // nothing waiting and nobody there
  com1->Put("q");
  EXPECT_EQ(Call(0x02, 0).ax, 'q');  // what arrived before the loss is still read
  Call(0x08, 0);                     // returns: there is no caller to wait for
  EXPECT_EQ(Call(0x02, 2).ax, 0x8000);  // nothing attached
}

// A transmit or flush that waits for a caller who does not read gives way, so
// that the program can serve the sysop's keys and bound the wait: at once when a
// key is typed on the local keyboard, else after a second of the line taking
// nothing. It answers AH bit 7 (time-out) without the room bits 5 and 6; a
// transmit's byte is not sent then.
TEST_F(FossilTest, WaitsForAFullLineGiveWayToAKeyAndAfterASecond) {
  struct Case {
    const char* what;
    uint8_t service;
    bool key;  // a key typed 200 ms into the wait
  };
  const Case cases[] = {
      {"transmit, key", 0x01, true},
      {"transmit, silence", 0x01, false},
      {"flush, key", 0x08, true},
      {"flush, silence", 0x08, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *com1 = pc::MemoryWire::Side{};
    com1->accept_limit = 0;
    pc::Keyboard().buffer.clear();
    const uint64_t before = clock->Millis();
    if (c.key) console->ScriptKey(before + 200, 0x2300);  // Alt-H
    pc::Registers r = Call(c.service, 0, 'Z');
    const uint64_t waited = clock->Millis() - before;
    EXPECT_EQ(r.ah() & 0xE0, 0x80);  // time-out, no room for output
    EXPECT_EQ(com1->from_pc, "");
    if (c.key) {
      EXPECT_GE(waited, 200u);
      EXPECT_LT(waited, 300u);
      ASSERT_EQ(pc::Keyboard().buffer.size(), 1u);  // the key stays for the program
    } else {
      EXPECT_GE(waited, 1000u);
      EXPECT_LT(waited, 1100u);
    }
    // The line takes bytes again: no time-out.
    com1->accept_limit = SIZE_MAX;
    EXPECT_EQ(Call(c.service, 0, 'Y').ah() & 0x80, 0);
  }
}

TEST_F(FossilTest, ReceiveWaitsForTheCaller) {
  WhileIdle([this](int polls) {
    if (polls == 10) com1->Put("r");
  });
  uint64_t before = clock->Millis();
  EXPECT_EQ(Call(0x02, 0).ax, 'r');
  EXPECT_GT(clock->Millis(), before);
}

TEST_F(FossilTest, FlushWaitsUntilTheWireTakesBytesAgain) {
  uint64_t before = clock->Millis();
  Call(0x08, 0);
  EXPECT_EQ(clock->Millis(), before);  // nothing held back: at once
  com1->accept_limit = 0;
  WhileIdle([this](int polls) {
    if (polls == 10) com1->accept_limit = SIZE_MAX;
  });
  Call(0x08, 0);
  EXPECT_GT(clock->Millis(), before);
  EXPECT_GT(com1->accept_limit, 0u);
}

TEST_F(FossilTest, UnknownServicesLeaveTheRegisters) {
  pc::Registers r;
  r.ax = 0x1B42;
  r.bx = 0x1234;
  r.dx = 0;
  pc::Intr(0x14, &r);
  EXPECT_EQ(r.ax, 0x1B42);
  EXPECT_EQ(r.bx, 0x1234);
}

TEST_F(FossilTest, TheUartLeavesTheWireToTheDriver) {
  com1->Put("ab");
  pc::InPort(0x3F8 + 5);  // the door's UART is never opened on a FOSSIL node
  pc::Idle();
  EXPECT_EQ(Call(0x02, 0).ax, 'a');
  EXPECT_EQ(Call(0x02, 0).ax, 'b');
}

}  // namespace

// A wire whose input wakes a descriptor: the driver hands it to the machine's
// idle wait while the port is initialised and nothing waits in the read-ahead,
// so a door that polls the status and idles wakes on the caller's key.
class DescriptorWire : public pc::Wire {
 public:
  size_t Receive(uint8_t* buffer, size_t size) override {
    if (input.empty() || size == 0) return 0;
    buffer[0] = static_cast<uint8_t>(input[0]);
    input.erase(0, 1);
    return 1;
  }
  size_t Send(const uint8_t*, size_t size) override { return size; }
  bool Carrier() override { return true; }
  bool ClearToSend() override { return true; }
  int ReadFd() const override { return 42; }
  std::string input;
};

TEST(FossilWaitTest, AnInitialisedPortWakesTheIdleWaitOnInput) {
  DescriptorWire wire;
  pc::FossilBios bios({&wire, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  auto call = [&](uint8_t service) {
    pc::Registers r;
    r.set_ah(service);
    r.dx = 0;
    bios.Service(&r);
    return r;
  };
  auto watched = [&] {
    std::vector<int> reads, writes;
    bios.WaitFds(&reads, &writes);
    return reads;
  };
  EXPECT_TRUE(watched().empty());  // not opened by the door: not its line
  call(0x04);
  EXPECT_EQ(watched(), std::vector<int>{42});
  wire.input = "k";
  EXPECT_EQ(call(0x0C).ax, 'k');  // the key now waits in the read-ahead
  EXPECT_TRUE(watched().empty());  // a wake on it would return at once, for ever
  EXPECT_EQ(call(0x02).ax, 'k');
  EXPECT_EQ(watched(), std::vector<int>{42});
  call(0x05);
  EXPECT_TRUE(watched().empty());
}

namespace {

// As with the UART: a carrier found gone as the machine is about to wait ends
// the wait at once, once.
TEST_F(FossilTest, ACarrierLostAsTheMachineWaitsEndsTheWaitOnce) {
  Call(0x04, 0);
  ASSERT_TRUE(Call(0x03, 0).al() & 0x80);
  com1->carrier = false;
  const uint64_t before = clock->Millis();
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), before);
  pc::IdleFor(60000);
  EXPECT_EQ(clock->Millis(), before + 60000);
  EXPECT_FALSE(Call(0x03, 0).al() & 0x80);
}

}  // namespace

}  // namespace vellomar
