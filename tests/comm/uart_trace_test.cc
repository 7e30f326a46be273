// The UART driver as the bus sees it: the exact order of its register accesses,
// where it turns interrupts off and on, and where its receive handler runs. The
// expected traces are the chip steps written out by hand: port, byte, and "cli" /
// "sti" where the processor's interrupt flag changes ("int 0C" ... "iret" is one
// run of the receive handler).
#include <functional>
#include <string>
#include <vector>

#include "comm/uart_driver.h"
#include "platform/cpu/bus_trace.h"
#include "tests/comm/comm_rig.h"

namespace vellomar {

namespace {

using comm_rig::CommTest;
using comm_rig::SerialPort;
using Trace = std::vector<std::string>;

// A caller who answers every byte the door sends with `reply` at once, at the
// same look of the machine: the reply reaches the UART while the door is still
// in the middle of its send. Put on the bus before the UARTs, so that it acts
// first in a poll pass.
class AnsweringCaller : public pc::Device {
 public:
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Poll() override {
    if (!side || !reply) return;
    while (seen_ < side->from_pc.size()) {
      ++seen_;
      side->to_pc.push_back(reply);
    }
  }
  std::shared_ptr<pc::MemoryWire::Side> side;
  uint8_t reply = 0;  // 0: silent

 private:
  size_t seen_ = 0;
};

// One event with what the driver's ring and hold flag were at that moment.
struct Seen {
  std::string event;
  uint16_t count;
  bool xoff_hold;
};

// Runs of the same event (the polls of a wait) shown once, followed by " …".
Trace Squeeze(const Trace& trace) {
  Trace out;
  for (size_t i = 0; i < trace.size();) {
    size_t j = i;
    while (j < trace.size() && trace[j] == trace[i]) ++j;
    out.push_back(j - i > 1 ? trace[i] + " …" : trace[i]);
    i = j;
  }
  return out;
}

// The main line's interrupts-off windows of `trace`: the events from each "cli"
// outside a handler up to its "sti", both included.
std::vector<Trace> Windows(const Trace& trace) {
  std::vector<Trace> windows;
  int depth = 0;  // handlers running
  bool open = false;
  for (const std::string& e : trace) {
    if (e.rfind("int ", 0) == 0) ++depth;
    if (depth == 0) {
      if (e == "cli" && !open) {
        windows.emplace_back();
        open = true;
      }
      if (open) windows.back().push_back(e);
      if (e == "sti") open = false;
    }
    if (e == "iret") --depth;
  }
  return windows;
}

class UartTraceTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    answering = static_cast<AnsweringCaller*>(machine->AddDevice(std::make_unique<AnsweringCaller>()));
    // COM1 as standard; COM4's UART strapped to IRQ 5, for the overrides.
    InstallHardware({{1, 0x3F8, 4}, {4, 0x2E8, 5}}, false);
    com1 = Port(1);
    answering->side = com1.caller;
  }

  Trace Record(const std::function<void()>& act) {
    machine->StartTrace();
    act();
    return pc::TraceText(machine->TakeTrace());
  }

  // The trace with the driver's state at each event.
  std::vector<Seen> Watch(const std::function<void()>& act) {
    std::vector<Seen> seen;
    machine->StartTrace([&seen](const pc::BusEvent& e) { seen.push_back({e.Text(), Uart().count, Uart().xoff_hold}); });
    act();
    machine->TakeTrace();
    return seen;
  }

  static void Open() { ASSERT_TRUE(UartOpen(1, 2400, 0, 0, 0, 8, 'N', 1)); }

  AnsweringCaller* answering = nullptr;
  SerialPort com1;
};

// The whole programming of the port, from the line control value to the last STI.
TEST_F(UartTraceTest, OpenProgramsThePortStepByStep) {
  struct Case {
    const char* what;
    std::function<void()> before;
    uint16_t port, speed, base, irq, vector;
    uint8_t data;
    char parity;
    uint8_t stop;
    Trace expected;
  };
  const Trace com1_2400 = {
      "in 3FB 03",   // the LCR as found, kept for the close
      "out 3FB 03",  // 8 data bits, no parity, 1 stop bit
      "vec 0C",      // the receive handler on IRQ 4's vector
      "cli",
      "in 3FB 03", "out 3FB 03",  // divisor latch deselected
      "in 3FD 60", "in 3F8 00",   // line status and receive buffer read once, discarded
      // The divisor goes in while interrupts are off and IRQ 4 is still masked: a
      // receive interrupt with the latch selected would take the divisor for a byte.
      "in 3FB 03", "out 3FB 83", "out 3F8 30", "out 3F9 00", "out 3FB 03",  // 115200 / 2400 = 48
      "in 21 B8", "out 21 A8",   // IRQ 4 unmasked, the other lines as they were
      "in 3F9 00", "out 3F9 01",  // the IER as found, then received data only
      "in 3FC 03", "out 3FC 0B",  // OUT2 added to the DTR and RTS the BBS left up
      "sti",
  };
  Trace reopened = {"cli", "out 3F9 00", "out 3FB 03", "out 21 B8", "sti", "vec 0C"};
  reopened.insert(reopened.end(), com1_2400.begin(), com1_2400.end());
  reopened[reopened.size() - 3] = "in 3FC 0B";  // the first open's OUT2 is still on

  const Case cases[] = {
      {"COM1 2400 8N1", nullptr, 1, 2400, 0, 0, 0, 8, 'N', 1, com1_2400},
      {"overrides: IRQ 5, base 2E8h, vector 0Dh; 9600 7E2", nullptr, 1, 9600, 0x2E8, 5, 0x0D, 7, 'E', 2,
       {"in 2EB 03", "out 2EB 1E", "vec 0D", "cli", "in 2EB 1E", "out 2EB 1E", "in 2ED 60", "in 2E8 00",
        "in 2EB 1E", "out 2EB 9E", "out 2E8 0C", "out 2E9 00", "out 2EB 1E",  // divisor 12
        "in 21 B8", "out 21 98", "in 2E9 00", "out 2E9 01", "in 2EC 03", "out 2EC 0B", "sti"}},
      {"300 bps 8O1: both divisor bytes", nullptr, 1, 300, 0, 0, 0, 8, 'O', 1,
       {"in 3FB 03", "out 3FB 0B", "vec 0C", "cli", "in 3FB 0B", "out 3FB 0B", "in 3FD 60", "in 3F8 00",
        "in 3FB 0B", "out 3FB 8B", "out 3F8 80", "out 3F9 01", "out 3FB 0B",  // 384 = 0180h
        "in 21 B8", "out 21 A8", "in 3F9 00", "out 3F9 01", "in 3FC 03", "out 3FC 0B", "sti"}},
      {"speed 0: the divisor latch is left alone", nullptr, 1, 0, 0, 0, 0, 8, 'N', 1,
       {"in 3FB 03", "out 3FB 03", "vec 0C", "cli", "in 3FB 03", "out 3FB 03", "in 3FD 60", "in 3F8 00",
        "in 21 B8", "out 21 A8", "in 3F9 00", "out 3F9 01", "in 3FC 03", "out 3FC 0B", "sti"}},
      {"an open port is closed first", [] { Open(); }, 1, 2400, 0, 0, 0, 8, 'N', 1, reopened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UartClose();
    pc::OutPort(0x3FC, 0x03);  // DTR and RTS, as the BBS hands the line over
    if (c.before) c.before();
    Trace got = Record([&] { ASSERT_TRUE(UartOpen(c.port, c.speed, c.base, c.irq, c.vector, c.data, c.parity, c.stop)); });
    EXPECT_EQ(got, c.expected);
  }
}

// A byte the caller typed before the door opened the port raises its interrupt
// as soon as IER and OUT2 allow it, inside the window: it is served at the STI.
TEST_F(UartTraceTest, AByteWaitingAtOpenIsServedAfterTheWindow) {
  com1.caller->Put("h");
  Trace got = Record([] { Open(); });
  ASSERT_GE(got.size(), 9u);
  const Trace tail(got.end() - 9, got.end());
  EXPECT_EQ(tail, (Trace{"in 3FC 03", "out 3FC 0B", "sti", "int 0C", "sti", "in 3F8 68", "cli", "out 20 20", "iret"}));
  EXPECT_EQ(Uart().count, 1);
}

TEST_F(UartTraceTest, SendWritesTheByteWithInterruptsOff) {
  struct Case {
    const char* what;
    std::function<void()> before;      // untraced
    std::function<void()> meanwhile;   // what the caller does 100 ms into the send
    Trace expected;                    // Squeeze()d
  };
  const Case cases[] = {
      {"line free", nullptr, nullptr,
       {"out 3FC 0B",  // DTR, RTS, OUT2
        "in 3FE B0",   // CTS (with DSR and DCD)
        "in 3FD 60",   // transmit holding register empty
        "cli", "out 3F8 41", "sti"}},
      {"CTS off until the caller reads again", [this] { com1.caller->accept_limit = 0; },
       [this] { com1.caller->accept_limit = SIZE_MAX; },
       {"out 3FC 0B",
        "in 3FE A1",    // no CTS, and its change
        "in 3FE A0 …",  // carrier seen at each pass of the wait
        "in 3FE B1",    // CTS, and its change
        "in 3FD 60", "cli", "out 3F8 41", "sti"}},
      {"held by XOFF until XON", [this] { CallerSends(com1, "\x13"); }, [this] { com1.caller->Put("\x11"); },
       {"out 3FC 0B", "in 3FE B0", "in 3FD 60",
        "in 3FE B0 …",  // the carrier, at each pass of the hold
        "int 0C", "sti", "in 3F8 11", "cli", "out 20 20", "iret",  // the XON ends the hold
        "cli", "out 3F8 41", "sti"}},
      {"held by XOFF until the carrier goes", [this] { CallerSends(com1, "\x13"); },
       [this] { com1.caller->carrier = false; },
       {"out 3FC 0B", "in 3FE B0", "in 3FD 60", "in 3FE B0 …",
        "in 3FE 38",    // carrier gone, and its change
        "in 3FE 30 …",  // the rest of the thousand reads: no carrier, the byte goes anyway
        "cli", "out 3F8 41", "sti"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UartReset();
    *com1.caller = pc::MemoryWire::Side{};
    Open();
    UartSendByte('-');
    if (c.before) c.before();
    if (c.meanwhile) CallerAfter(100, c.meanwhile);
    Trace got = Record([] { UartSendByte('A'); });
    EXPECT_TRUE(script_->AllDone());
    EXPECT_EQ(Squeeze(got), c.expected);
  }
}

// The caller answers the byte at once: the answer's interrupt waits for the STI
// that ends the send, whatever moment of the window it arrived in.
TEST_F(UartTraceTest, AnAnswerDuringTheSendWaitsForTheSti) {
  Open();
  answering->reply = 'z';
  Trace got = Record([] { UartSendByte('A'); });
  EXPECT_EQ(got, (Trace{"out 3FC 0B", "in 3FE B0", "in 3FD 60", "cli", "out 3F8 41", "sti", "int 0C", "sti",
                        "in 3F8 7A", "cli", "out 20 20", "iret"}));
  EXPECT_EQ(Uart().count, 1);
}

// The handler turns interrupts on first, stores the byte, and turns them off
// only for the end of interrupt; the ring and the hold change inside it.
TEST_F(UartTraceTest, ReceiveHandlerStepByStep) {
  struct Case {
    const char* what;
    std::string byte;
    bool hold_before;
    Trace expected;
    uint16_t count_after;
    bool hold_after;
  };
  const Case cases[] = {
      {"a byte", "h", false, {"int 0C", "sti", "in 3F8 68", "cli", "out 20 20", "iret"}, 1, false},
      {"a byte ends a hold", "h", true, {"int 0C", "sti", "in 3F8 68", "cli", "out 20 20", "iret"}, 1, false},
      {"XOFF", "\x13", false, {"int 0C", "sti", "in 3F8 13", "cli", "out 20 20", "iret"}, 0, true},
      {"XON", "\x11", true, {"int 0C", "sti", "in 3F8 11", "cli", "out 20 20", "iret"}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UartReset();
    Open();
    if (c.hold_before) CallerSends(com1, "\x13");
    ASSERT_EQ(Uart().xoff_hold, c.hold_before);
    std::vector<Seen> seen = Watch([&] { CallerSends(com1, c.byte); });
    Trace got;
    for (const Seen& s : seen) got.push_back(s.event);
    ASSERT_EQ(got, c.expected);
    // Nothing changed until the byte was read; all of it before the end of
    // interrupt.
    EXPECT_EQ(seen[2].count, 0);
    EXPECT_EQ(seen[2].xoff_hold, c.hold_before);
    EXPECT_EQ(seen[3].count, c.count_after);
    EXPECT_EQ(seen[3].xoff_hold, c.hold_after);
    EXPECT_EQ(Uart().count, c.count_after);
  }
}

// A full ring: the handler leaves the byte in the UART and switches the
// received-data interrupt off; the door's next read makes room, its ring update
// done before it touches a port, and switches it on: the held byte comes in.
TEST_F(UartTraceTest, FullRingHoldsTheByteInTheUartUntilTheDoorReads) {
  Open();
  com1.caller->Put(std::string(8192, 'a'));
  for (int i = 0; i < 8 && Uart().count < 8192; ++i) pc::Idle();
  ASSERT_EQ(Uart().count, 8192);

  std::vector<Seen> full = Watch([&] { CallerSends(com1, "x"); });
  Trace got;
  for (const Seen& s : full) got.push_back(s.event);
  EXPECT_EQ(got, (Trace{"int 0C", "sti", "out 3F9 00", "cli", "out 20 20", "iret"}));
  EXPECT_EQ(Uart().count, 8192);

  std::vector<Seen> read = Watch([] { EXPECT_EQ(UartReadByte(), 'a'); });
  got.clear();
  for (const Seen& s : read) got.push_back(s.event);
  EXPECT_EQ(got, (Trace{"out 3F9 01", "int 0C", "sti", "in 3F8 78", "cli", "out 20 20", "iret"}));
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read[0].count, 8191) << "the handler could run before the read had taken its byte";
  EXPECT_EQ(Uart().count, 8192);
}

// Taking bytes out of the ring touches no port and never turns interrupts off:
// each change of the count is one step the handler cannot split.
TEST_F(UartTraceTest, ReadingTheRingLeavesTheBusAlone) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"UartReadByte", [] { EXPECT_EQ(UartReadByte(), 'a'); }},
      {"UartCharWaiting", [] { EXPECT_TRUE(UartCharWaiting()); }},
      {"UartFlushInput", [] { UartFlushInput(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UartReset();
    Open();
    CallerSends(com1, "abc");
    EXPECT_EQ(Record(c.act), Trace{});
  }
}

TEST_F(UartTraceTest, CloseRestoresWithInterruptsOffThenPutsTheVectorBack) {
  struct Case {
    const char* what;
    std::function<void()> before;
    Trace expected;
  };
  const Case cases[] = {
      {"as the machine started", [] { Open(); },
       {"cli", "out 3F9 00", "out 3FB 03", "out 21 B8", "sti", "vec 0C"}},
      {"as the BBS left it",
       [] {
         pc::OutPort(0x3F9, 0x05);
         pc::OutPort(0x3FB, 0x1B);
         pc::OutPort(0x21, 0xFA);
         ASSERT_TRUE(UartOpen(1, 9600, 0, 0, 0, 8, 'N', 1));
       },
       {"cli", "out 3F9 05", "out 3FB 1B", "out 21 FA", "sti", "vec 0C"}},  // MCR untouched: DTR stays
      {"not open", [] {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UartClose();
    c.before();
    EXPECT_EQ(Record([] { UartClose(); }), c.expected);
  }
}

// DTR, RTS and OUT2 off, a second, DTR and RTS on; a byte the caller sends
// meanwhile raises no interrupt until the next send turns OUT2 on.
TEST_F(UartTraceTest, HangUpDropsTheModemLinesForASecond) {
  Open();
  UartSendByte('-');
  CallerAfter(500, [this] { com1.caller->Put("q"); });
  machine->StartTrace();
  UartHangUp();
  UartSendByte('A');
  std::vector<pc::BusEvent> events = machine->TakeTrace();
  EXPECT_EQ(pc::TraceText(events),
            (Trace{"out 3FC 00", "out 3FC 03",                                            // the hang-up
                   "out 3FC 0B", "int 0C", "sti", "in 3F8 71", "cli", "out 20 20", "iret",  // OUT2 on: the byte
                   "in 3FE B0", "in 3FD 60", "cli", "out 3F8 41", "sti"}));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].ms - events[0].ms, 1000u);
}

// A whole call with a caller who answers every byte: interrupts are off only in
// the windows the driver needs, and no interrupt is taken inside one.
TEST_F(UartTraceTest, InterruptsAreOffOnlyWhereTheDriverNeedsIt) {
  answering->reply = 'k';
  com1.caller->Put("early");
  Trace got = Record([&] {
    Open();
    UartSendByte('A');
    UartSendByte('B');
    CallerSends(com1, "hi\x13\x11");
    UartFlushInput();
    UartHangUp();
    UartSendByte('C');
    UartClose();
  });
  const Trace open_window = {"cli", "in 3FB 03", "out 3FB 03", "in 3FD 60", "in 3F8 00", "in 3FB 03", "out 3FB 83",
                             "out 3F8 30", "out 3F9 00", "out 3FB 03", "in 21 B8", "out 21 A8", "in 3F9 00",
                             "out 3F9 01", "in 3FC 03", "out 3FC 0B", "sti"};
  EXPECT_EQ(Windows(got),
            (std::vector<Trace>{open_window,
                                {"cli", "out 3F8 41", "sti"},
                                {"cli", "out 3F8 42", "sti"},
                                {"cli", "out 3F8 43", "sti"},
                                {"cli", "out 3F9 00", "out 3FB 03", "out 21 B8", "sti"}}));
  // Every handler run opens with STI and ends with CLI and the end of interrupt.
  int runs = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != "int 0C") continue;
    ++runs;
    ASSERT_LT(i + 5, got.size());
    EXPECT_EQ(got[i + 1], "sti");
    EXPECT_EQ(got[i + 2].substr(0, 7), "in 3F8 ");
    EXPECT_EQ(Trace(got.begin() + static_cast<std::ptrdiff_t>(i + 3), got.begin() + static_cast<std::ptrdiff_t>(i + 6)),
              (Trace{"cli", "out 20 20", "iret"}));
  }
  EXPECT_EQ(runs, 5 + 3 + 4);  // "early", the three answers, "hi" XOFF XON
}

}  // namespace

}  // namespace vellomar
