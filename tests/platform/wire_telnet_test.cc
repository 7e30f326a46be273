// The telnet protocol over a wire (",telnet"), with the caller on a socketpair.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"
#include "tests/platform/wire_peer.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using wire_peer::Read;

// What the door offers at open: WILL BINARY, DO BINARY, WILL ECHO, WILL SGA, DO SGA.
const std::string kOffer("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03", 15);

class TelnetWireTest : public wire_peer::SocketPairTest {
 protected:
  // Opens the door's side; the caller has read the door's offer.
  void Open() {
    std::string error;
    wire = pc::OpenWire("fd:" + std::to_string(sv[0]) + ",telnet", &error);
    ASSERT_TRUE(wire) << error;
    ASSERT_EQ(Read(sv[1], kOffer.size()), kOffer);
  }
  // What the door receives when the caller sends `bytes`.
  std::string Through(const std::string& bytes, size_t want) {
    EXPECT_TRUE(wire_peer::Write(sv[1], bytes));
    return wire_peer::Receive(*wire, want);
  }
};

TEST_F(TelnetWireTest, OffersBinaryEchoAndSuppressGoAhead) {
  Open();
  // The caller agrees; agreement is not answered again (no negotiation loop).
  std::string agree("\xFF\xFD\x00\xFF\xFB\x00\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03", 15);
  EXPECT_EQ(Through(agree + "ok", 2), "ok");
  ASSERT_TRUE(wire_peer::Send(*wire, "!"));
  EXPECT_EQ(Read(sv[1], 1), "!");
}

TEST_F(TelnetWireTest, AnswersWhatTheDoorWillNotDo) {
  Open();
  struct Case {
    std::string request;
    std::string answer;
  } cases[] = {
      {std::string("\xFF\xFD\x18", 3), std::string("\xFF\xFC\x18", 3)},  // DO TTYPE: WONT
      {std::string("\xFF\xFB\x01", 3), std::string("\xFF\xFE\x01", 3)},  // WILL ECHO: DONT
      {std::string("\xFF\xFB\x1F", 3), std::string("\xFF\xFE\x1F", 3)},  // WILL NAWS: DONT
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Through(c.request + "k", 1), "k");
    EXPECT_EQ(Read(sv[1], c.answer.size()), c.answer);
  }
}

TEST_F(TelnetWireTest, InputArrivesWithoutCommandsAndEnterAsOneCr) {
  Open();
  struct Case {
    std::string sent;
    std::string received;
  } cases[] = {
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\r\nb", "a\rb"},
      {"a\nb", "a\nb"},
      {std::string("\r\r\0", 3), "\r\r"},
      {"\xFF\xFF", "\xFF"},
      {"x\xFF\xF1y", "xy"},                                       // NOP
      {"x\xFF\xF6y", "xy"},                                       // are you there
      {std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12), "z"},  // subnegotiation
      {std::string("\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0w", 10), "w"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Through(c.sent, c.received.size()), c.received) << c.sent;
  }
}

TEST_F(TelnetWireTest, EnterSplitAcrossReadsStillOneCr) {
  Open();
  EXPECT_EQ(Through("name\r", 5), "name\r");
  EXPECT_EQ(Through(std::string("\0Y", 2), 1), "Y");
  EXPECT_EQ(Through("\xFF", 0), "");  // half a command waits for the rest
  EXPECT_EQ(Through("\xFFQ", 2), "\xFFQ");
}

TEST_F(TelnetWireTest, OutputDoublesFFAndLeavesTheRestAlone) {
  Open();
  ASSERT_TRUE(wire_peer::Send(*wire, std::string("\xFF\r\n\0\xFE", 5)));
  EXPECT_EQ(Read(sv[1], 6), std::string("\xFF\xFF\r\n\0\xFE", 6));
}

TEST_F(TelnetWireTest, FullLineTurnsCtsOffAndLosesNoByte) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Open();
  std::string pattern;
  for (int i = 0; i < 200000; ++i) pattern.push_back(static_cast<char>(i % 7 == 0 ? 0xFF : i));

  size_t sent = wire_peer::SendUntilFull(*wire, pattern);
  ASSERT_LT(sent, pattern.size());
  EXPECT_FALSE(wire->ClearToSend());
  EXPECT_TRUE(wire->Carrier());

  // The caller drains and undoubles; the door goes on sending.
  std::string got;
  bool iac = false;
  for (int i = 0; i < 100000 && got.size() < pattern.size(); ++i) {
    std::string chunk = wire_peer::ReadSome(sv[1], 4096);
    if (chunk.empty()) break;
    for (char c : chunk) {
      if (c == '\xFF' && !iac) {
        iac = true;
        continue;
      }
      iac = false;
      got.push_back(c);
    }
    wire->ClearToSend();  // the UART looks at CTS on every poll: the buffer moves on
    wire->Flush();        // and the idle machine hands on what is held
    for (int k = 0; k < 4 && sent < pattern.size(); ++k) {
      sent += wire->Send(reinterpret_cast<const uint8_t*>(pattern.data()) + sent,
                         pattern.size() - sent);
    }
  }
  EXPECT_EQ(sent, pattern.size());
  EXPECT_TRUE(got == pattern) << "received " << got.size() << " bytes, not the same";
  EXPECT_TRUE(wire->ClearToSend());
}

TEST_F(TelnetWireTest, CloseSendsWhatIsStillBuffered) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  Open();
  std::string text(20000, '\xFF');
  wire_peer::ReaderThread reader(sv[1]);
  sv[1] = -1;
  ASSERT_TRUE(wire_peer::Send(*wire, text));
  wire->Close();
  close(sv[0]);
  sv[0] = -1;
  EXPECT_EQ(reader.Join().size(), 2 * text.size());
}

TEST_F(TelnetWireTest, CallerGoneDropsCarrier) {
  Open();
  close(sv[1]);
  sv[1] = -1;
  uint8_t buf[4];
  EXPECT_EQ(wire->Receive(buf, sizeof buf), 0u);
  EXPECT_FALSE(wire->Carrier());
  EXPECT_TRUE(wire_peer::Send(*wire, "lost\xFF"));  // goes nowhere, no signal
}

}  // namespace

namespace {

// A caller that sends negotiation for ever and never reads the answers: the
// door goes on reading (the caller's keys and hang-up are still seen) and keeps
// only a few kilobytes of answers, dropping the rest whole.
TEST_F(TelnetWireTest, ANegotiationStormKeepsOnlyAFewAnswers) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Open();
  fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) | O_NONBLOCK);
  const std::string request("\xFF\xFD\x18", 3);  // DO TTYPE, answered WONT each time
  std::string storm;
  for (int i = 0; i < 100000; ++i) storm += request;
  storm += "k";
  size_t written = 0;
  std::string got;
  uint8_t buf[64];
  for (int round = 0; round < 100000 && (written < storm.size() || got.empty()); ++round) {
    ssize_t n = write(sv[1], storm.data() + written, storm.size() - written);
    if (n > 0) written += static_cast<size_t>(n);
    size_t r = wire->Receive(buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), r);
    wire->Flush();
  }
  EXPECT_EQ(written, storm.size());
  EXPECT_EQ(got, "k");  // the key behind the storm
  EXPECT_TRUE(wire->Carrier());
  // What the caller finds when it reads at last: whole answers, far fewer than asked.
  fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) & ~O_NONBLOCK);
  std::string answers;
  for (int i = 0; i < 100000; ++i) {
    wire->Flush();
    pollfd p{sv[1], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) break;
    char chunk[65536];
    ssize_t n = read(sv[1], chunk, sizeof chunk);
    if (n <= 0) break;
    answers.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_LT(answers.size(), 3u * 100000 / 2) << "the answers were queued without a bound";
  ASSERT_EQ(answers.size() % 3, 0u);
  for (size_t i = 0; i < answers.size(); i += 3) ASSERT_EQ(answers.substr(i, 3), std::string("\xFF\xFC\x18", 3)) << i;
}

}  // namespace

}  // namespace vellomar
