/*
 * Feeds bytes and curses KEY_* codes to the key decoder and compares the BIOS codes that come out.
 * The decoder has no clock: it keeps an unfinished sequence between Feed calls, and Flush tells it
 * that the burst is over, so each case starts with a fresh decoder and ends with a flush. A second
 * test runs through all pairs of bytes to show that none leaves it stuck. The last checks the
 * table of escape sequences, whose codes must each have a BIOS code.
 */
#include "platform/terminal/tty_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vellomar {

namespace {

// Negative, so it cannot be taken for a byte (0 to 255) or a KEY_* code.
constexpr int kFlush = -1;  // the input ran dry here

struct DecodeCase {
  const char* name;
  std::vector<int> input;  // bytes and KEY_* codes; kFlush where a silence ends the input
  std::vector<uint16_t> keys;
};

// Esc O may open a sequence, so only the flush turns it into Alt-O, 0x1800. Function keys go in
// twelves: 13 is Shift-F1, 25 Ctrl-F1, 49 Alt-F1, so 58 is Alt-F10. In the row of bad UTF-8, 'a'
// breaks off the character begun by 0xE9 and is kept, and the second 0xC3 starts afresh, so 0xC3
// 0xA9 still gives 0x82.
const DecodeCase kCases[] = {
    {"printable characters carry their scan codes", {'a', 'Z', '1', ' ', '!', '~'},
     {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x0221, 0x297E}},
    {"Enter, Backspace as DEL or BS, Tab, control letters, Ctrl-J, Ctrl-@",
     {13, 127, 8, 9, 3, 26, 10, 0}, {0x1C0D, 0x0E08, 0x0E08, 0x0F09, 0x2E03, 0x2C1A, 0x1C0A, 0x0300}},
    {"a lone Esc is Esc once the burst ends", {27, kFlush, 'a'}, {0x011B, 0x1E61}},
    {"Esc twice", {27, 27, kFlush}, {0x011B, 0x011B}},
    {"Alt-letters either case and Alt-digits", {27, 'x', 27, 'Q', 27, 'm', 27, '1', 27, '9', 27, '0'},
     {0x2D00, 0x1000, 0x3200, 0x7800, 0x8000, 0x8100}},
    {"Esc then a key without an Alt code is both keys", {27, 13, 27, ','}, {0x011B, 0x1C0D, 0x011B, 0x332C}},
    {"Alt-Shift-O alone is Alt-O", {27, 'O', kFlush}, {0x1800}},
    {"an unknown SS3 sequence is dropped", {27, 'O', 'x', 'a'}, {0x1E61}},
    {"an unknown CSI sequence is dropped", {27, '[', '1', ';', '5', 'A', 'b'}, {0x3062}},
    {"a CSI sequence cut short by a key", {27, '[', '2', KEY_UP}, {0x4800}},
    {"a CSI sequence cut short by the end of the burst", {27, '[', '9', kFlush, '7'}, {0x0837}},
    {"function keys with Shift, Ctrl, Alt as xterm numbers them",
     {KEY_F(1), KEY_F(10), KEY_F(13), KEY_F(22), KEY_F(25), KEY_F(34), KEY_F(49), KEY_F(58)},
     {0x3B00, 0x4400, 0x5400, 0x5D00, 0x5E00, 0x6700, 0x6800, 0x7100}},
    {"F11 and F12", {KEY_F(11), KEY_F(12), KEY_F(23), KEY_F(36)}, {0x8500, 0x8600, 0x8700, 0x8A00}},
    {"cursor and editing keys",
     {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_PPAGE, KEY_NPAGE, KEY_IC, KEY_DC},
     {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
    {"Backspace, keypad Enter and Shift-Tab by name", {KEY_BACKSPACE, KEY_ENTER, KEY_BTAB},
     {0x0E08, 0x1C0D, 0x0F00}},
    {"Esc before F1 is Alt-F1, before an arrow just the arrow", {27, KEY_F(1), 27, KEY_LEFT},
     {0x6800, 0x4B00}},
    {"named keys the PC lacks are dropped", {KEY_MOUSE, KEY_F(40), 'a'}, {0x1E61}},
    {"UTF-8 characters with a code page 437 glyph", {0xC3, 0xA9, 0xE2, 0x94, 0x80, 0xC2, 0xA0},
     {0x0082, 0x00C4, 0x00FF}},
    {"UTF-8 characters without a glyph are dropped", {0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'a'},
     {0x1E61}},
    {"bytes that are not UTF-8 are dropped", {0xE9, 'a', 0xA9, 0xFF, 0xC0, 0x80, 0xC3, 0xC3, 0xA9},
     {0x1E61, 0x0082}},
    {"Esc before a UTF-8 character", {27, 0xC3, 0xA9}, {0x011B, 0x0082}},
};

TEST(TtyKeyDecoderTest, TurnsTerminalInputIntoBiosKeys) {
  for (const DecodeCase& c : kCases) {
    pc::TtyKeyDecoder decoder;
    std::deque<uint16_t> keys;
    for (int code : c.input) {
      if (code == kFlush) decoder.Flush(&keys);
      else decoder.Feed(code, &keys);
    }
    // Where the input already ended in kFlush this is a second flush, which must add no key.
    decoder.Flush(&keys);
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), c.keys) << c.name;
  }
}

TEST(TtyKeyDecoderTest, ArbitraryBytesNeverLeaveItStuck) {
  // Every byte after every other, then a plain key: the decoder always comes back.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      pc::TtyKeyDecoder decoder;
      std::deque<uint16_t> keys;
      decoder.Feed(first, &keys);
      decoder.Feed(second, &keys);
      // Without the flush, a pair such as Esc [ would take the 'k' as the end of its sequence.
      decoder.Flush(&keys);
      keys.clear();
      decoder.Feed('k', &keys);
      ASSERT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{0x256B})
          << first << " " << second;
    }
  }
}

TEST(TtyKeyDecoderTest, CommonSequencesNameKeysOfThePc) {
  std::map<std::string, int> seen;
  for (const pc::KeySequence& k : pc::CommonKeySequences()) {
    EXPECT_EQ(k.sequence.substr(0, 1), "\033") << k.sequence.substr(1);
    EXPECT_NE(pc::BiosCodeOfNamedKey(k.code), 0) << k.sequence.substr(1);
    // A repeated sequence leaves the first entry in place, and passes only if both name the same
    // key.
    auto [it, added] = seen.emplace(k.sequence, k.code);
    EXPECT_TRUE(added || it->second == k.code) << "named twice: " << k.sequence.substr(1);
  }
  // Spot checks of the xterm / tmux forms.
  EXPECT_EQ(seen["\033[1;2P"], KEY_F(13));
  // The number after the semicolon is the modifier: 2 Shift, 3 Alt, 5 Ctrl. Ctrl-F5 is thus 24 + 5
  // = 29, and Alt-F10 is 48 + 10 = 58. A sequence missing from the table would read as 0 and fail.
  EXPECT_EQ(seen["\033[15;5~"], KEY_F(29));
  EXPECT_EQ(seen["\033[21;3~"], KEY_F(58));
  EXPECT_EQ(seen["\033[1~"], KEY_HOME);
  EXPECT_EQ(seen["\033[[E"], KEY_F(5));
}

}  // namespace

}  // namespace vellomar
