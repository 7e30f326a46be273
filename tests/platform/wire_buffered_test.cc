// The buffering wire over a line played by the test: a recording line that can
// take a few bytes at a time or none, drop carrier and go dead, and a clock that
// moves only when the test moves it.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wires/wires.h"

namespace vellomar {

namespace {

// The line under the buffering wire, as the test sees it.
struct Line {
  std::string written;          // everything the line took, in order
  std::vector<size_t> writes;   // how many bytes each Send handed it took
  std::string log;              // sends and modem-line changes, in order
  size_t take_per_call = SIZE_MAX;
  size_t room = SIZE_MAX;       // bytes the line takes before it is full
  std::deque<uint8_t> input;
  std::vector<size_t> reads;    // what each Receive returned
  int looks = 0;                // how often Carrier was asked
  bool carrier = true, ring = false, closed = false;
  int read_fd = -1, write_fd = -1;
  int lines_watch_ms = -1;      // a serial line's modem lines: watched this often
};

class RecordingLine : public pc::Wire {
 public:
  explicit RecordingLine(Line* line) : line_(line) {}
  size_t Receive(uint8_t* buffer, size_t size) override {
    size_t n = std::min(size, line_->input.size());
    for (size_t i = 0; i < n; ++i) buffer[i] = line_->input[i];
    line_->input.erase(line_->input.begin(), line_->input.begin() + static_cast<long>(n));
    line_->reads.push_back(n);
    return n;
  }
  size_t Send(const uint8_t* buffer, size_t size) override {
    if (!line_->carrier) return size;  // a dead line takes everything, to nowhere
    size_t n = std::min({size, line_->take_per_call, line_->room});
    if (line_->room != SIZE_MAX) line_->room -= n;
    line_->written.append(reinterpret_cast<const char*>(buffer), n);
    line_->writes.push_back(n);
    line_->log += "send " + std::to_string(n) + ";";
    return n;
  }
  bool Carrier() override {
    ++line_->looks;
    return line_->carrier;
  }
  bool Ring() override { return line_->ring; }
  bool ClearToSend() override { return line_->room > 0; }
  void SetDtr(bool on) override { line_->log += on ? "dtr on;" : "dtr off;"; }
  int ReadFd() const override { return line_->read_fd; }
  int WriteFd() const override { return line_->write_fd; }
  int LinesWatchMs() const override { return line_->lines_watch_ms; }
  void Close() override {
    line_->closed = true;
    line_->log += "close;";
  }

 private:
  Line* line_;
};

// The clock read on every call, so that each step of the test clock counts.
pc::BufferedWireSettings EveryCall() {
  pc::BufferedWireSettings settings;
  settings.calls_per_clock_read = 1;
  return settings;
}

class BufferedWireTest : public ::testing::Test {
 protected:
  void Open(pc::BufferedWireSettings settings = EveryCall()) {
    settings.clock_us = [this] {
      ++clock_reads;
      return now;
    };
    wire = pc::OpenBufferedWire(std::make_unique<RecordingLine>(&line), std::move(settings));
    ASSERT_TRUE(wire);
  }
  size_t Send(const std::string& bytes) {
    return wire->Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::string ReceiveBytes(size_t max) {
    std::string got(max, '\0');
    got.resize(wire->Receive(reinterpret_cast<uint8_t*>(got.data()), max));
    return got;
  }

  uint64_t now = 5'000'000;  // microseconds
  int clock_reads = 0;
  Line line;
  std::unique_ptr<pc::Wire> wire;
};

std::string Pattern(size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) s.push_back(static_cast<char>(i * 7 + i / 251));
  return s;
}

TEST_F(BufferedWireTest, ByteAtATimeOutputGoesOutInChunks) {
  Open(pc::BufferedWireSettings());
  const std::string text = Pattern(64 * 1024);
  for (char c : text) {
    ASSERT_EQ(Send(std::string(1, c)), 1u);
    ASSERT_TRUE(wire->ClearToSend());  // what a UART driver asks per byte
    ASSERT_TRUE(wire->Carrier());
  }
  // The first byte after a quiet line at once, then whole chunks.
  EXPECT_EQ(line.writes, (std::vector<size_t>{1, 16384, 16384, 16384}));
  EXPECT_EQ(line.looks, 1);  // the modem status was copied once, at open
  EXPECT_LE(clock_reads, 3 * 64 * 1024 / 512 + 1) << "the clock is read every 512 calls";
  wire->Flush();
  EXPECT_EQ(line.writes.back(), 16383u);
  EXPECT_EQ(line.written, text);
  now += 2000;
  wire->Carrier();  // the first call after the idle machine's wait reads the clock
  EXPECT_EQ(line.looks, 2);  // and the copy, 2 ms old, is renewed
}

// Between Flushes, a time step is seen within 512 calls.
TEST_F(BufferedWireTest, TimePassingIsSeenWithinAFewCalls) {
  Open(pc::BufferedWireSettings());
  Send("a");
  Send("b");
  now += 2000;
  int calls = 0;
  while (line.written != "ab" && calls < 1000) {
    wire->ClearToSend();
    ++calls;
  }
  EXPECT_EQ(line.written, "ab");
  EXPECT_LE(calls, 512);
}

TEST_F(BufferedWireTest, HeldBytesLeaveTwoMsAfterTheLastWriteOrAtFlush) {
  line.write_fd = 7;
  Open();
  EXPECT_EQ(Send("a"), 1u);  // a lone echo: at once
  EXPECT_EQ(line.written, "a");
  now += 100;
  Send("b");
  EXPECT_EQ(wire->WriteFd(), 7);
  now += 1899;
  EXPECT_TRUE(wire->Carrier());
  EXPECT_EQ(line.written, "a") << "held for less than 2 ms since the last write";
  now += 1;
  wire->Carrier();  // any call hands it on once its time has come
  EXPECT_EQ(line.written, "ab");
  now += 10;
  Send("c");
  uint8_t b;
  wire->Receive(&b, 1);
  EXPECT_EQ(line.written, "ab");
  wire->Flush();
  EXPECT_EQ(line.written, "abc");
  EXPECT_EQ(wire->WriteFd(), -1) << "nothing held: the idle machine does not wait to write";
  Send("d");
  EXPECT_EQ(wire->WriteFd(), 7);
}

// A line that takes a few bytes at a time and then fills up: every byte arrives
// once and in order, CTS is off exactly while the buffer is full.
TEST_F(BufferedWireTest, SlowLineLosesAndReordersNothing) {
  line.take_per_call = 5;
  line.room = 0;
  Open();
  const std::string text = Pattern(300000);
  size_t sent = 0;
  while (sent < text.size()) {
    size_t n = wire->Send(reinterpret_cast<const uint8_t*>(text.data()) + sent,
                          std::min<size_t>(text.size() - sent, 3));
    if (n == 0) break;
    sent += n;
  }
  EXPECT_EQ(sent, 64u * 1024) << "the buffer takes its size and no more";
  EXPECT_FALSE(wire->ClearToSend());
  now += 10000;  // time passes and the line still takes nothing
  wire->Flush();
  EXPECT_FALSE(wire->ClearToSend());
  EXPECT_TRUE(wire->Carrier());
  EXPECT_EQ(line.written, "");

  for (int round = 0; round < 200000 && line.written.size() < text.size(); ++round) {
    line.room = 1000;  // the caller read some
    if (round % 2) {
      wire->Flush();
    } else {
      now += 2000;
    }
    while (sent < text.size()) {
      size_t n = wire->Send(reinterpret_cast<const uint8_t*>(text.data()) + sent, text.size() - sent);
      if (n == 0) break;
      sent += n;
    }
    if (sent == text.size()) wire->Flush();
  }
  EXPECT_EQ(sent, text.size());
  EXPECT_TRUE(line.written == text) << "the line got " << line.written.size() << " bytes";
  for (size_t n : line.writes) EXPECT_LE(n, 5u);
}

TEST_F(BufferedWireTest, CloseAndHangUpHandOnWhatIsHeldFirst) {
  struct Case {
    const char* name;
    void (*end)(pc::Wire&);
    std::string log_end;
  } cases[] = {
      {"close", [](pc::Wire& w) { w.Close(); }, "close;"},
      {"hang-up", [](pc::Wire& w) { w.SetDtr(false); }, "dtr off;"},
  };
  for (const Case& c : cases) {
    line = Line();
    line.take_per_call = 3;
    Open();
    Send("x");  // out at once
    Send("last words");
    line.log.clear();
    c.end(*wire);
    EXPECT_EQ(line.written, "xlast words") << c.name;
    EXPECT_EQ(line.log, "send 3;send 3;send 3;send 1;" + c.log_end) << c.name;
  }
  wire->Close();
  EXPECT_EQ(Send("more"), 0u) << "a closed wire takes nothing";
  EXPECT_FALSE(wire->Carrier());
  EXPECT_FALSE(wire->ClearToSend());
  EXPECT_EQ(wire->ReadFd(), -1);
}

TEST_F(BufferedWireTest, CloseOfAFullLineWithNothingToWaitOnEnds) {
  line.room = 0;  // no descriptor: nothing could wake the wait
  Open();
  Send("stuck");
  wire->Close();
  EXPECT_TRUE(line.closed);
  EXPECT_EQ(line.written, "");
}

TEST_F(BufferedWireTest, LostCarrierIsSeenWithinTwoMs) {
  line.write_fd = 9;
  Open();
  line.carrier = false;
  EXPECT_TRUE(wire->Carrier()) << "a copy at most 2 ms old";
  now += 2000;
  EXPECT_FALSE(wire->Carrier());
  EXPECT_TRUE(wire->ClearToSend());
  Send("to nowhere");  // a dead line takes everything: nothing stays held
  wire->Flush();
  EXPECT_EQ(wire->WriteFd(), -1);
}

TEST_F(BufferedWireTest, LineFoundDeadOnReadOrWriteIsSeenAtOnce) {
  struct Case {
    const char* name;
    void (*act)(pc::Wire&);
  } cases[] = {
      {"read", [](pc::Wire& w) { uint8_t b; w.Receive(&b, 1); }},
      {"write", [](pc::Wire& w) { w.Flush(); }},
  };
  for (const Case& c : cases) {
    line = Line();
    line.read_fd = 5;
    Open();
    now += 1000;
    Send("x");
    Send("y");  // held
    line.carrier = false;
    line.read_fd = -1;  // what a real wire shows after end of file or a reset
    c.act(*wire);
    EXPECT_FALSE(wire->Carrier()) << c.name;
  }
}

TEST_F(BufferedWireTest, CallersLastWordsAreReadBeforeCarrierGoes) {
  Open();
  for (char c : std::string("bye")) line.input.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(ReceiveBytes(1), "b");
  line.carrier = false;
  now += 5000;
  EXPECT_TRUE(wire->Carrier()) << "two bytes still to be read";
  EXPECT_EQ(ReceiveBytes(8), "ye");
  EXPECT_FALSE(wire->Carrier());
}

TEST_F(BufferedWireTest, InputIsReadInLargePiecesAndAtMostOnceAMillisecond) {
  Open();
  const std::string typed = Pattern(10000);
  line.input.assign(typed.begin(), typed.end());
  std::string got;
  for (int i = 0; i < 20000 && got.size() < typed.size(); ++i) got += ReceiveBytes(1);
  EXPECT_EQ(got, typed);
  EXPECT_EQ(line.reads, (std::vector<size_t>{10000}));

  // After a read that gave bytes the line is read again at once; after an
  // empty one not before a millisecond has passed, or after a Flush (the idle
  // machine saw the descriptor readable).
  EXPECT_EQ(ReceiveBytes(1), "");
  EXPECT_EQ(line.reads.size(), 2u);
  for (int i = 0; i < 100; ++i) ReceiveBytes(1);
  EXPECT_EQ(line.reads.size(), 2u);
  now += 1000;
  ReceiveBytes(1);
  EXPECT_EQ(line.reads.size(), 3u);
  line.input.push_back('k');
  wire->Flush();
  EXPECT_EQ(ReceiveBytes(4), "k");
  EXPECT_EQ(line.reads.size(), 4u);
  ReceiveBytes(1);  // right after bytes came
  EXPECT_EQ(line.reads.size(), 5u);
}

// However fast the door prints (no time passes), the line is read once right
// after each chunk of output went to it, not for every few hundred bytes: a
// caller's XOFF is seen before any more output goes to the line, so no more than
// one chunk reaches the caller after it (as when the line was read every 512
// bytes, whose held bytes went out all the same).
TEST_F(BufferedWireTest, InputIsReadOnceForEveryChunkOfOutput) {
  Open();
  uint8_t b;
  wire->Receive(&b, 1);
  wire->Receive(&b, 1);  // the line was just read and gave nothing: not again
  ASSERT_EQ(line.reads.size(), 1u);
  const size_t chunk = pc::BufferedWireSettings{}.chunk_bytes;
  // A megabyte with nothing coming in: a read per chunk written.
  for (size_t printed = 0; printed < (1u << 20); ++printed) {
    Send("x");
    ReceiveBytes(1);  // a UART polls its wire between bytes
  }
  // (the first byte went out at once, the rest in chunks)
  EXPECT_EQ(line.writes.size(), (1u << 20) / chunk);
  EXPECT_EQ(line.reads.size(), 1u + line.writes.size());
  wire->Flush();  // the machine waits: the rest goes out, the line is read
  ReceiveBytes(1);
  // The XOFF arrives after that read: seen right after the next chunk went out,
  // before another.
  line.input.push_back(0x13);
  const size_t writes = line.writes.size();
  std::string seen;
  size_t printed = 0;
  for (; printed < 5 * chunk && seen.empty(); ++printed) {
    Send("x");
    seen = ReceiveBytes(1);
  }
  EXPECT_EQ(seen, "\x13");
  EXPECT_EQ(printed, chunk);
  EXPECT_EQ(line.writes.size(), writes + 1);
}

// A door printing a megabyte over 160 ms (as a slow UART node does): a line whose
// state only its data shows (a socket, a pipe) is read once per chunk written and
// its status is not asked while every chunk goes out whole, since the write and
// the read after it show a caller who went; a serial line's modem lines, which no
// write shows, are still looked at every 2 ms.
TEST_F(BufferedWireTest, PrintingWhileTimePassesAsksTheLineOncePerChunk) {
  struct Case {
    const char* name;
    int lines_watch_ms;
    int most_looks, fewest_looks;
  } cases[] = {
      {"socket", -1, 3, 0},
      {"serial line with modem lines", 250, 90, 70},
  };
  const size_t chunk = pc::BufferedWireSettings{}.chunk_bytes;
  for (const Case& c : cases) {
    line = Line();
    line.lines_watch_ms = c.lines_watch_ms;
    Open();
    const int looks_at_open = line.looks;
    for (size_t printed = 0; printed < (1u << 20); ++printed) {
      Send("x");
      ReceiveBytes(1);
      if (printed % 32 == 31) now += 5;  // 160 ms a megabyte
    }
    EXPECT_LE(line.reads.size(), 2 + line.writes.size()) << c.name;
    EXPECT_GE(line.writes.size(), (1u << 20) / chunk) << c.name;
    EXPECT_LE(line.looks - looks_at_open, c.most_looks) << c.name;
    EXPECT_GE(line.looks - looks_at_open, c.fewest_looks) << c.name;
  }
}

TEST_F(BufferedWireTest, SerialLineHoldsAboutTenMsOfLineTime) {
  struct Case {
    uint32_t bps;  // 0: the UART never set a speed
    size_t held;
  } cases[] = {{0, 38}, {300, 16}, {2400, 16}, {38400, 38}, {115200, 115}};
  pc::BufferedWireSettings paced;
  paced.paced_by_line = true;
  for (const Case& c : cases) {
    line = Line();
    line.room = 0;
    Open(paced);
    if (c.bps) wire->SetLine(c.bps, 8, 'N', 1);
    EXPECT_EQ(Send(std::string(1000, 'x')), c.held) << c.bps;
    EXPECT_FALSE(wire->ClearToSend()) << c.bps;
  }
}

}  // namespace

namespace {

// Two buffering wires over two lines with their own test clocks: one is fed byte by
// byte through Put (the room the wire opens for the chips), the other through Send
// of one byte. Whatever the mix of other calls and line conditions, both lines must
// see the same writes, and every answer must be the same.
TEST(BufferedWireRoomTest, PutBehavesAsOneByteSends) {
  struct Side {
    Line line;
    uint64_t now = 5'000'000;
    int clock_reads = 0;
    std::unique_ptr<pc::Wire> wire;
  };
  Side by_put, by_send;
  for (Side* s : {&by_put, &by_send}) {
    pc::BufferedWireSettings settings;  // as in production: the clock read every 32nd call
    settings.output_bytes = 4096;
    settings.chunk_bytes = 1024;
    settings.clock_us = [s] {
      ++s->clock_reads;
      return s->now;
    };
    s->wire = pc::OpenBufferedWire(std::make_unique<RecordingLine>(&s->line), std::move(settings));
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int step = 0; step < 20000; ++step) {
    uint32_t r = next();
    uint8_t byte = static_cast<uint8_t>(r >> 8);
    int op = static_cast<int>((r >> 16) % 100);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    if (op < 70) {
      bool put = by_put.wire->Put(byte);
      bool sent = by_send.wire->Send(&byte, 1) == 1;
      ASSERT_EQ(put, sent);
    } else if (op < 76) {
      uint8_t a[8], b[8];
      ASSERT_EQ(by_put.wire->Receive(a, sizeof a), by_send.wire->Receive(b, sizeof b));
    } else if (op < 82) {
      ASSERT_EQ(by_put.wire->ClearToSend(), by_send.wire->ClearToSend());
      ASSERT_EQ(by_put.wire->Carrier(), by_send.wire->Carrier());
    } else if (op < 88) {
      uint64_t us = (r >> 4) % 3000;
      by_put.now += us;
      by_send.now += us;
    } else if (op < 91) {
      by_put.wire->Flush();
      by_send.wire->Flush();
    } else if (op < 95) {
      size_t room = (r >> 3) % 4 == 0 ? 0 : SIZE_MAX;  // the line fills up, or takes again
      by_put.line.room = by_send.line.room = room;
    } else if (op < 97) {
      size_t take = 1 + (r >> 5) % 700;
      by_put.line.take_per_call = by_send.line.take_per_call = take;
    } else {
      uint8_t in = static_cast<uint8_t>(r);
      by_put.line.input.push_back(in);
      by_send.line.input.push_back(in);
    }
    ASSERT_EQ(by_put.line.written.size(), by_send.line.written.size());
  }
  by_put.line.room = by_send.line.room = SIZE_MAX;
  by_put.wire->Close();
  by_send.wire->Close();
  EXPECT_EQ(by_put.line.written, by_send.line.written);
  EXPECT_EQ(by_put.line.writes, by_send.line.writes);
  EXPECT_EQ(by_put.line.log, by_send.line.log);
  EXPECT_EQ(by_put.clock_reads, by_send.clock_reads);
}

}  // namespace

}  // namespace vellomar
