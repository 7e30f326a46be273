// The parts of the PC that the screen blanker, the ring alert and the 50-line
// switch touch, as the door calls them: the video BIOS's refresh, border and
// blink; the speaker's tone counter; the keyboard status byte with its lock bits;
// the 50-row text mode; an extended key read in two halves.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/cpu/cpu.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using PcServicesTest = testing_support::MachineTest;

pc::Registers Call10(uint8_t ah, uint8_t al, uint8_t bh, uint8_t bl) {
  pc::Registers r;
  r.set_ah(ah);
  r.set_al(al);
  r.set_bh(bh);
  r.set_bl(bl);
  pc::Intr(0x10, &r);
  return r;
}

TEST_F(PcServicesTest, VideoBiosRefreshBorderAndBlink) {
  pc::ResetVideo();
  pc::VideoState& v = pc::Video();
  EXPECT_TRUE(v.refresh_on);
  struct Step {
    uint8_t ah, al, bh, bl;
    bool refresh_on;
    uint8_t border;
    bool blink;
  };
  const std::vector<Step> steps = {
      {0x12, 0x01, 0, 0x36, false, 0, true},   // refresh off: the blanker's ScreenOff
      {0x12, 0x01, 0, 0x35, false, 0, true},   // another BL: not refresh, nothing changes
      {0x10, 0x01, 4, 0, false, 4, true},      // border red
      {0x12, 0x00, 0, 0x36, true, 4, true},    // refresh on: ScreenOn
      {0x10, 0x03, 0, 0x00, true, 4, false},   // bit 7 as bright background
      {0x10, 0x03, 0, 0x01, true, 4, true},    // bit 7 blinks
      {0x10, 0x01, 0, 0, true, 0, true},       // border black
  };
  for (const Step& s : steps) {
    uint64_t before = v.version;
    Call10(s.ah, s.al, s.bh, s.bl);
    EXPECT_EQ(v.refresh_on, s.refresh_on) << int(s.ah) << " " << int(s.al);
    EXPECT_EQ(v.border, s.border);
    EXPECT_EQ(v.blink, s.blink);
    EXPECT_GT(v.version, before);  // the console draws the change
  }
}

TEST_F(PcServicesTest, TheSpeakerCountsTonesStarted) {
  pc::ResetVideo();
  pc::VideoState& v = pc::Video();
  pc::Sound(100);
  EXPECT_EQ(v.speaker_hz, 100);
  pc::NoSound();
  EXPECT_EQ(v.speaker_hz, 0);
  for (int n = 0; n < 9; ++n) {
    pc::Sound(100);
    pc::NoSound();
  }
  EXPECT_EQ(v.tones, 10u);
}

TEST_F(PcServicesTest, KeyboardStatusByteKeepsEveryBitItIsGiven) {
  // Caps (bit 6), Num (bit 5), Scroll (bit 4) as the ring alert cycles them, with
  // other bits (Insert, bit 7) left as they were; the byte after it untouched.
  pc::Keyboard().status2 = 0x5A;
  pc::SetKeyboardStatus(0x80);
  const std::vector<uint8_t> values = {0x80 | 0x20, 0x80 | 0x40, 0x80 | 0x10, 0x80};
  for (uint8_t value : values) {
    pc::SetKeyboardStatus(value);
    EXPECT_EQ(pc::KeyboardStatus(), value);
    EXPECT_EQ(pc::Keyboard().status, value);
  }
  EXPECT_EQ(pc::Keyboard().status2, 0x5A);
}

TEST_F(PcServicesTest, FiftyRowModeHoldsFiftyRowsInMemory) {
  pc::ResetVideo();
  pc::SetTextMode(3, true);
  EXPECT_EQ(pc::ScreenRows(), 50);
  EXPECT_EQ(pc::WindowBottom(), 50);
  pc::GotoXY(1, 50);
  pc::CrtWrite('Z');
  EXPECT_EQ(pc::Video().at(0, 49).ch, 'Z');
  pc::SetTextMode(3, false);
  EXPECT_EQ(pc::ScreenRows(), 25);
  EXPECT_EQ(pc::Video().at(0, 49).ch, ' ');  // the mode switch cleared it
}

TEST_F(PcServicesTest, AnExtendedKeyReadsAsZeroThenItsScanCode) {
  pc::PushKey(0x2D00);  // Alt-X
  pc::PushKey(0x1E61);  // a
  std::vector<int> read;
  while (pc::KeyPressed()) read.push_back(pc::ReadKey());
  EXPECT_EQ(read, (std::vector<int>{0, 45, 'a'}));
}

}  // namespace

}  // namespace vellomar
