// The sysop's keyboard from raw terminal bytes with their arrival times: which PC
// keys come out, and when a held Esc is decided.
#include "platform/terminal/tty_key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellomar {

namespace {

// Bytes that arrive together at one moment.
struct Burst {
  // Milliseconds on the test's own clock; the bursts of one case stand in rising order, because
  // the input is ticked to each moment in turn.
  uint64_t at_ms;
  std::string bytes;
};

struct InputCase {
  const char* name;
  std::vector<Burst> input;
  // Scan code in the high byte, character in the low one: 0x1E61 is 'a', and Alt-X, which has no
  // character, is 0x2D00.
  std::vector<uint16_t> keys;  // after the input and a long silence
};

// Joined with + because a hex escape runs on through the hex digits after it: "\x1Ba" would be one
// escape, not Esc and 'a'. Both must stand above kCases, which is built from them during
// initialisation.
const std::string kEsc = "\x1B";
const std::string kLeader = "\x1C";

// The 30 and 41 ms cases bracket the silence that decides a held Esc: at 30 the x still joins it
// as 0x2D00, at 41 the Esc is out as 0x011B and x follows as 0x2D78. An Esc behind the leader is
// not timed: leader and Esc at 1000 with 0 at 2000 still make Alt-0, 0x8100.
const InputCase kCases[] = {
    {"a lone Esc after a silence", {{0, kEsc}}, {0x011B}},
    {"Esc x together is Alt-X", {{0, kEsc + "x"}}, {0x2D00}},
    {"Esc, then x within the silence, is Alt-X", {{0, kEsc}, {30, "x"}}, {0x2D00}},
    {"Esc, then x after the silence, is Esc and x", {{0, kEsc}, {41, "x"}}, {0x011B, 0x2D78}},
    {"Alt-letters and Alt-digits as a meta key sends them",
     {{0, kEsc + "q" + kEsc + "i" + kEsc + "a" + kEsc + "S" + kEsc + "1" + kEsc + "0" + kEsc + "m"}},
     {0x1000, 0x1700, 0x1E00, 0x1F00, 0x7800, 0x8100, 0x3200}},
    {"an arrow in one burst", {{0, kEsc + "[A"}}, {0x4800}},
    {"an arrow split over two reads", {{0, kEsc}, {5, "[B"}}, {0x5000}},
    {"F1 in both forms", {{0, kEsc + "OP" + kEsc + "[11~"}}, {0x3B00, 0x3B00}},
    {"Esc before F1 is Alt-F1", {{0, kEsc + kEsc + "OP"}}, {0x6800}},
    {"Shift-F1 and Ctrl-F5 in the xterm forms", {{0, kEsc + "[1;2P" + kEsc + "[15;5~"}}, {0x5400, 0x6200}},
    {"PgUp, PgDn", {{0, kEsc + "[5~" + kEsc + "[6~"}}, {0x4900, 0x5100}},
    {"an unknown sequence is dropped whole", {{0, kEsc + "[99~a"}}, {0x1E61}},
    {"Enter, Backspace as DEL and as BS", {{0, "\r\x7F\b"}}, {0x1C0D, 0x0E08, 0x0E08}},
    {"UTF-8 split over two reads", {{0, "\xC3"}, {3, "\xA9"}}, {0x0082}},
    {"leader digits are F1..F10", {{0, kLeader + "1" + kLeader + "2" + kLeader + "3" + kLeader + "7" + kLeader + "0"}},
     {0x3B00, 0x3C00, 0x3D00, 0x4100, 0x4400}},
    {"leader shifted digits are Shift-F1..F10", {{0, kLeader + "!" + kLeader + "@" + kLeader + ")"}},
     {0x5400, 0x5500, 0x5D00}},
    {"leader Ctrl-Q..Ctrl-P are Ctrl-F1..F10", {{0, kLeader + "\x11" + kLeader + "\x17" + kLeader + "\x10"}},
     {0x5E00, 0x5F00, 0x6700}},
    {"leader letters are Alt-letters", {{0, kLeader + "h" + kLeader + "X" + kLeader + "v" + kLeader + "G"}},
     {0x2300, 0x2D00, 0x2F00, 0x2200}},
    {"leader Esc digit is Alt-digit", {{0, kLeader + kEsc + "1"}, {1000, kLeader + kEsc}, {2000, "0"}},
     {0x7800, 0x8100}},
    {"leader twice is the leader key", {{0, kLeader + kLeader + "a"}}, {0x2B1C, 0x1E61}},
    {"the leader waits as long as it takes", {{0, kLeader}, {60000, "3"}}, {0x3D00}},
    {"a named key after the leader is that key", {{0, kLeader + kEsc + "[A"}}, {0x4800}},
    {"an Esc before the leader is the Esc key", {{0, kEsc + kLeader + "1"}}, {0x011B, 0x3B00}},
};

TEST(TtyKeyInputTest, TurnsTimedTerminalBytesIntoBiosKeys) {
  for (const InputCase& c : kCases) {
    SCOPED_TRACE(c.name);
    pc::TtyKeyInput input(pc::CommonKeySequences());
    std::deque<uint16_t> keys;
    uint64_t last = 0;
    for (const Burst& b : c.input) {
      // The tick goes first so that a silence which ran out before this burst is acted on before
      // its bytes are seen.
      input.Tick(b.at_ms, &keys);
      input.Bytes(reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size(), b.at_ms, &keys);
      last = b.at_ms;
    }
    // Counted from the last burst, so that a case whose bytes come at 60000 also gets its full
    // silence.
    input.Tick(last + 100000, &keys);
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), c.keys);
    EXPECT_EQ(input.WakeAtMs(), UINT64_MAX);
  }
}

TEST(TtyKeyInputTest, AHeldEscNamesTheMomentItBecomesTheEscKey) {
  pc::TtyKeyInput input(pc::CommonKeySequences());
  std::deque<uint16_t> keys;
  EXPECT_EQ(input.WakeAtMs(), UINT64_MAX);
  input.Bytes(reinterpret_cast<const uint8_t*>("\x1B"), 1, 1000, &keys);
  EXPECT_EQ(input.WakeAtMs(), 1000 + pc::TtyKeyInput::kSilenceMs);
  // The limit is inclusive: one millisecond before it the Esc is still held, on it the key
  // appears.
  input.Tick(1000 + pc::TtyKeyInput::kSilenceMs - 1, &keys);
  EXPECT_TRUE(keys.empty());
  input.Tick(1000 + pc::TtyKeyInput::kSilenceMs, &keys);
  EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{0x011B});
  EXPECT_EQ(input.WakeAtMs(), UINT64_MAX);
  // A waiting leader needs no moment: it waits for the next key however long.
  input.Bytes(reinterpret_cast<const uint8_t*>("\x1C"), 1, 2000, &keys);
  EXPECT_EQ(input.WakeAtMs(), UINT64_MAX);
  // Nor does a finished key.
  input.Bytes(reinterpret_cast<const uint8_t*>("\x1B[A"), 3, 3000, &keys);
  EXPECT_EQ(input.WakeAtMs(), UINT64_MAX);
}

TEST(TtyKeyInputTest, AFloodOfTypedKeysCannotGrowTheBufferWithoutBound) {
  pc::TtyKeyInput input(pc::CommonKeySequences());
  std::deque<uint16_t> keys;
  std::string flood(5000, 'a');
  input.Bytes(reinterpret_cast<const uint8_t*>(flood.data()), flood.size(), 0, &keys);
  // The keys beyond the cap are thrown away, not held back: once the queue is emptied, only the
  // 'b' comes out.
  EXPECT_EQ(keys.size(), pc::TtyKeyInput::kMaxBufferedKeys);
  keys.clear();  // the door read them: typing works again
  input.Bytes(reinterpret_cast<const uint8_t*>("b"), 1, 10, &keys);
  EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{0x3062});
}

TEST(TtyKeyInputTest, ArbitraryBytesNeverLeaveItHolding) {
  pc::TtyKeyInput input(pc::CommonKeySequences());
  std::deque<uint16_t> keys;
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = 0; i < 7; ++i) {
      seed = seed * 1103515245u + 12345u;
      uint8_t b = static_cast<uint8_t>(seed >> 16);
      // The top four bits, which take no part in b, are below 4 in 4 of 16 values, so about a
      // quarter of the bytes become Esc.
      bytes.push_back(static_cast<char>((seed >> 28) < 4 ? 0x1B : b));
    }
    input.Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), round * 100u, &keys);
    // Rounds are 100 ms apart and this tick comes 99 ms after the bytes, past the silence, so an
    // Esc that ends a round must be decided before the next one begins.
    input.Tick(round * 100u + 99, &keys);
    ASSERT_EQ(input.WakeAtMs(), UINT64_MAX) << round;
    keys.clear();
  }
}

}  // namespace

}  // namespace vellomar
