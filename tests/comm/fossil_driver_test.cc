/*
 * Checks the door's calls to interrupt 14h from both sides: the register blocks they hand over,
 * and what the door makes of the answers a scripted modem writes back. The rig copies each block
 * before Modem changes it, so fossil_calls holds requests and modem.sent holds their effect. Both
 * build up over a whole test, so a test that loops over cases clears the calls before counting
 * them. Time is the virtual clock, which lets waits be compared to the millisecond.
 */
#include "comm/fossil_driver.h"

#include <deque>
#include <functional>
#include <string>

#include "tests/comm/comm_rig.h"

namespace vellomar {

namespace {

using comm_rig::CommTest;

// A FOSSIL driver as the door sees it through interrupt 14h: a modem with a
// carrier, bytes waiting and a record of what was sent. The calls themselves are
// recorded by the rig.
struct Modem {
  bool present = true;
  bool carrier = true;
  bool carrier_drops_with_dtr = false;
  int hangs_up_on_ath_round = 0;  // 0: never; n: the n-th "ATH0" ends the call
  std::deque<uint8_t> input;
  std::string sent;
  int ath_rounds = 0;

  void Answer(pc::Registers* r) {
    switch (r->ah()) {
      case 0x01:
        sent += static_cast<char>(r->al());
        // Only the tail of what was sent is compared, so a round counts when its LF arrives; the
        // size test keeps the subtraction from wrapping.
        if (sent.size() >= 6 && sent.compare(sent.size() - 6, 6, "ATH0\r\n") == 0) {
          ++ath_rounds;
          // The count is at least 1 here, so a setting of 0 can never match.
          if (ath_rounds == hangs_up_on_ath_round) carrier = false;
        }
        break;
      case 0x02:
        // An empty queue answers 8000h, a waiting byte comes back with AH zero.
        r->ax = input.empty() ? 0x8000 : input.front();
        if (!input.empty()) input.pop_front();
        break;
      // AX is 6088h with a carrier and 6008h without, so a test for any non-zero status would see
      // a carrier in both.
      case 0x03: r->ax = static_cast<uint16_t>(0x6008 | (carrier ? 0x80 : 0)); break;
      case 0x04:
        if (present) r->ax = 0x1954;
        break;
      case 0x06:
        if (r->al() == 0 && carrier_drops_with_dtr) carrier = false;
        break;
      // A peek: unlike service 02h it leaves the byte in the queue.
      case 0x0C: r->ax = input.empty() ? 0xFFFF : input.front(); break;
      default: break;
    }
  }
};

class FossilDriverTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    InstallHardware({{1, 0x3F8, 4}, {2, 0x2F8, 3}}, false);
    // The modem is reached through the fixture at every call, so a test can assign a new Modem
    // without loading the double again.
    LoadFossilDouble([this](pc::Registers* r) { modem.Answer(r); });
  }

  // One character per recorded call, its AH, in call order, so a whole sequence compares as one
  // string.
  std::string Services() const {
    std::string s;
    for (const auto& call : fossil_calls) s += static_cast<char>(call.in.ah());
    return s;
  }

  Modem modem;
};

TEST_F(FossilDriverTest, EveryServiceGetsAZeroedBlockWithThePortCountedFromZero) {
  struct Case {
    const char* what;
    std::function<void(uint16_t port)> call;
    uint8_t ah;
    uint8_t al;
  };
  const Case cases[] = {
      {"init", [](uint16_t p) { FossilInit(p); }, 0x04, 0x00},
      {"params", [](uint16_t p) { FossilSetParams(p, 2400, 8, 'N', 1); }, 0x00, 0xA3},
      {"send", [](uint16_t p) { FossilSendChar(p, 'A'); }, 0x01, 0x41},
      {"receive", [](uint16_t p) { FossilReceive(p); }, 0x02, 0x00},
      {"carrier", [](uint16_t p) { FossilCarrier(p); }, 0x03, 0x00},
      {"raise DTR", [](uint16_t p) { FossilSetDtr(p, true); }, 0x06, 0x01},
      {"lower DTR", [](uint16_t p) { FossilSetDtr(p, false); }, 0x06, 0x00},
      {"flush", [](uint16_t p) { FossilFlushOutput(p); }, 0x08, 0x00},
      {"char waiting", [](uint16_t p) { FossilCharWaiting(p); }, 0x0C, 0x00},
      {"ring", [](uint16_t p) { FossilRing(p); }, 0x0C, 0x00},
  };
  // Port 8 has no UART in this fixture; the double answers for any port, and DX must then be 7.
  for (uint16_t port : {1, 2, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " on port " << port);
      fossil_calls.clear();
      modem.input = {'x'};
      c.call(port);
      ASSERT_EQ(fossil_calls.size(), 1u);
      const pc::Registers& in = fossil_calls[0].in;
      EXPECT_EQ(in.ah(), c.ah);
      EXPECT_EQ(in.al(), c.al);
      EXPECT_EQ(in.dx, port - 1);
      // The OR is zero only if each of these registers is, so one leftover value fails the check.
      EXPECT_EQ(in.bx | in.cx | in.si | in.di | in.bp | in.ds | in.es | in.flags, 0);
    }
  }
}

TEST_F(FossilDriverTest, ParameterByteFromTheLineSettings) {
  struct Case {
    uint16_t speed;
    uint8_t data;
    char parity;
    uint8_t stop;
    uint8_t byte;
  };
  // Speed sits in bits 7-5, parity in 4-3, two stop bits in bit 2 and word length in 1-0: 2400 8N1
  // is A0h + 03h = A3h, and 19200 7e2 is 00h + 18h + 04h + 02h = 1Eh. Parity letters count in
  // either case.
  const Case cases[] = {
      {2400, 8, 'N', 1, 0xA3}, {19200, 7, 'e', 2, 0x1E}, {150, 8, 'O', 1, 0x2B},
      {300, 5, 'n', 1, 0x40},  {600, 6, 'E', 1, 0x79},   {1200, 7, 'o', 2, 0x8E},
      {4800, 8, 'N', 2, 0xC7}, {9600, 8, 'N', 1, 0xE3},  {38400, 8, 'N', 1, 0x03},
      {57600, 8, 'N', 1, 0x03}, {static_cast<uint16_t>(115200), 8, 'N', 1, 0x03},
      {2400, 9, 'X', 3, 0xA0},  // unknown word length, parity and stop bits add nothing
      {2400, 4, 'N', 0, 0xA0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << int{c.data} << c.parity << int{c.stop});
    EXPECT_EQ(FossilParameterByte(c.speed, c.data, c.parity, c.stop), c.byte);
    fossil_calls.clear();
    FossilSetParams(1, c.speed, c.data, c.parity, c.stop);
    ASSERT_EQ(fossil_calls.size(), 1u);
    EXPECT_EQ(fossil_calls[0].in.al(), c.byte);
  }
  fossil_calls.clear();
  FossilSetParams(1, 0, 8, 'N', 1);
  EXPECT_TRUE(fossil_calls.empty()) << "speed 0 sets no parameters";
}

TEST_F(FossilDriverTest, TextsAndLinesGoOutCharacterByCharacter) {
  FossilSendText(1, "");
  EXPECT_EQ(modem.sent, "");
  FossilSendLine(1, "");
  EXPECT_EQ(modem.sent, "\r\n");
  FossilSendText(1, "AB");
  // The literal is split because C is a hex digit and would otherwise be read as part of the
  // escape.
  FossilSendLine(1, "\xFE" "C");
  EXPECT_EQ(modem.sent, "\r\nAB\xFE" "C\r\n");
  // Two calls for the empty line, two for AB and four for the last line; the empty text makes
  // none.
  EXPECT_EQ(Services(), std::string(8, '\x01'));
}

TEST_F(FossilDriverTest, ReadAheadNeverTakesTheWaitingCharacter) {
  EXPECT_FALSE(FossilCharWaiting(1));
  EXPECT_FALSE(FossilRing(1));
  modem.input = {'x', '\r'};
  EXPECT_TRUE(FossilCharWaiting(1));
  EXPECT_FALSE(FossilRing(1)) << "only a waiting CR is a ring";
  EXPECT_EQ(FossilReceive(1), 'x');
  EXPECT_TRUE(FossilRing(1));
  EXPECT_TRUE(FossilRing(1));
  EXPECT_TRUE(FossilCharWaiting(1));
  EXPECT_EQ(FossilReceive(1), '\r');
  // Four peeks, the receive of x, three peeks, the receive of CR: no peek turned into a receive.
  EXPECT_EQ(Services(), std::string("\x0C\x0C\x0C\x0C\x02\x0C\x0C\x0C\x02"));
}

TEST_F(FossilDriverTest, CarrierIsBit7OfTheModemStatus) {
  EXPECT_TRUE(FossilCarrier(1));
  modem.carrier = false;
  EXPECT_FALSE(FossilCarrier(1));  // the other status bits (60h, 08h) do not count
}

TEST_F(FossilDriverTest, HangUpEscalatesOnlyWhileTheCarrierStays) {
  struct Case {
    const char* what;
    bool drops_with_dtr;
    int hangs_up_on_round;
    std::string sent;
    uint64_t ms;
    bool result;
  };
  const std::string round = "+++ATH0\r\n";
  // The DTR step takes 600 ms and each round 6000 more, so three rounds end at 18600. The last two
  // cases send and wait alike and differ only in the result.
  const Case cases[] = {
      {"DTR drop ends the call", true, 0, "", 600, true},
      {"first ATH0 ends it", false, 1, round, 600 + 6000, true},
      {"third ATH0 ends it", false, 3, round + round + round, 600 + 18000, true},
      {"the modem never hangs up", false, 0, round + round + round, 600 + 18000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh modem has its carrier up, nothing sent and no rounds counted; without it a case
    // would start from the hung-up line of the one before.
    modem = Modem{};
    modem.carrier_drops_with_dtr = c.drops_with_dtr;
    modem.hangs_up_on_ath_round = c.hangs_up_on_round;
    fossil_calls.clear();
    uint64_t start = clock->Millis();
    EXPECT_EQ(FossilHangUp(2), c.result);
    EXPECT_EQ(modem.sent, c.sent);
    EXPECT_EQ(clock->Millis() - start, c.ms);
    ASSERT_GE(fossil_calls.size(), 2u);
    EXPECT_EQ(fossil_calls[0].in.ax, 0x0600);  // DTR down, then up again
    EXPECT_EQ(fossil_calls[1].in.ax, 0x0601);
  }
}

TEST_F(FossilDriverTest, InitReturnsWhenTheDriverAnswers) {
  FossilInit(1);
  EXPECT_EQ(Services(), "\x04");
  EXPECT_TRUE(console->notices.empty());
}

}  // namespace

}  // namespace vellomar
