// The call's supervision: the time limit with its one warning, the carrier, the
// once-a-minute event check, the screen blanker and the incoming-call alert.
#include "supervision/call_supervision.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/key_readers.h"
#include "console/sysop_keys.h"
#include "platform/wires/memory_wire.h"
#include "door/door_session.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

using waiting_door::WaitingDoorTest;

class SupervisionTest : public WaitingDoorTest {};

TEST_F(SupervisionTest, TimeLeftIsTheAllowanceLessTheWholeMinutesSinceTheStart) {
  struct Case {
    int32_t allowance;
    int minute, second;
    int32_t left;
    bool warned, ends;
  } cases[] = {
      {1800, 0, 0, 1800, false, false},
      {1800, 5, 30, 1500, false, false},
      {180, 0, 59, 180, false, false},
      {179, 0, 0, 179, true, false},
      {480, 5, 0, 180, false, false},
      {479, 5, 0, 179, true, false},
      {1, 0, 0, 1, true, false},
      {0, 0, 0, 0, true, true},
      {300, 5, 0, 0, true, true},
      {-5, 0, 0, -5, true, true},
      {2147483647, 0, 0, 2147483647, false, false},
      {2147483647, 59, 59, 2147483647 - 3540, false, false},
      // Computed wide: the lowest allowance less an hour stays the lowest value.
      {-2147483647 - 1, 59, 0, -2147483647 - 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allowance) + " at 10:" + std::to_string(c.minute) + ":" + std::to_string(c.second));
    ResetDoorSession();
    StartCall();
    console->notices.clear();
    Door().TimeAllowance = c.allowance;
    At(10, c.minute, c.second);
    EXPECT_EQ(ExitCodeOf([] { CheckTimeLeft(); }), c.ends ? 0 : -1);
    EXPECT_EQ(Caller().TimeLeft(), c.left);
    EXPECT_EQ(Noticed("\xFE Usertime expired"), c.ends);
    if (!c.ends) {
      EXPECT_EQ(Door().TimeWarned, c.warned);
    }
  }
}

TEST_F(SupervisionTest, TheWarningComesOnceAndAddingTimeDoesNotClearIt) {
  Door().TimeAllowance = 120;
  pc::GotoXY(1, 1);
  CheckTimeLeft();
  CheckTimeLeft();
  Door().TimeAllowance = 3000;
  CheckTimeLeft();
  Door().TimeAllowance = 100;
  CheckTimeLeft();
  EXPECT_TRUE(Door().TimeWarned);
  // An empty line, the warning, and one blank after it.
  EXPECT_EQ(testing_support::ScreenText(), "\nLess than three minutes left!");
  EXPECT_EQ(pc::WhereY(), 3);
  EXPECT_EQ(pc::WhereX(), 2);
}

TEST_F(SupervisionTest, TheWarningIsMarkedShownBeforeItGoesOut) {
  // A warning whose lines pause for a page waits for a key, and that wait checks
  // the time again: it must find the warning already given.
  Drop().SetLocalOnly(false);
  PutInt32(Config().b(), 858, 2400);
  Config().bytes[856] = 1;
  Config().bytes[857] = 1;
  std::string sent;
  std::vector<bool> warned_when_sent;
  machine->set_fossil([&](pc::Registers* r) {
    if (r->ah() == 0x01) {
      sent += static_cast<char>(r->al());
      warned_when_sent.push_back(Door().TimeWarned);
    }
    // Carrier, nothing waiting (the look-ahead finds no character).
    r->ax = r->ah() == 0x0C ? 0xFFFF : 0x0080;
  });
  Door().PagingOn = true;
  Caller().bytes[210] = 3;  // a page of three lines: the pause comes after the warning
  Door().TimeAllowance = 100;
  // The warning's more prompt waits for an answer that never comes, until the
  // time is used up.
  EXPECT_EQ(ExitCodeOf([] { CheckTimeLeft(); }), 0);
  const size_t first = sent.find("Less than three minutes left!");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.find("Less than three minutes left!", first + 1), std::string::npos) << "warned once";
  for (bool w : warned_when_sent) EXPECT_TRUE(w);
}

TEST_F(SupervisionTest, LostCarrierEndsOnlyARemoteCall) {
  struct Case {
    const char* name;
    bool port, local_only, carrier;
    bool ends;
  } cases[] = {
      {"remote, carrier lost", true, false, false, true},
      {"remote, carrier on", true, false, true, false},
      {"local logon on a node with a port", true, true, false, false},
      {"local logon without a port", false, true, false, false},
      {"no port, flag clear", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.port) {
      RemoteCaller();
      caller->carrier = c.carrier;
    }
    Drop().SetLocalOnly(c.local_only);
    EXPECT_EQ(ExitCodeOf([] { IdleCheck(); }), c.ends ? 0 : -1);
    EXPECT_EQ(Noticed("\xFE Lost carrier"), c.ends);
  }
}

TEST_F(SupervisionTest, TheDueEventRunsOnceAMinute) {
  // One beep at 10:01; the file has the event after it.
  testing_support::WriteFile(dir + "/EVENTS.1", "10:01 BEEP 1\r\n10:30 CDSTOP\r\n");
  Door().NextEvent = EventSlot{"10:01", 8, "1"};
  const uint32_t tones = pc::Video().tones;
  At(10, 0, 30);
  Door().LastMinute = 0;
  IdleCheck();  // minute 0 is the one seen last: no look at the events
  EXPECT_EQ(pc::Video().tones - tones, 0u);
  At(10, 1, 0);
  IdleCheck();
  EXPECT_EQ(pc::Video().tones - tones, 1u);
  EXPECT_EQ(Door().LastMinute, 1);
  EXPECT_EQ(Door().LastEvent.time, "10:01");
  EXPECT_EQ(Door().NextEvent.time, "10:30") << "the next event is chosen after the run";
  // The same minute again, and the next minute with the event already run.
  At(10, 1, 40);
  IdleCheck();
  At(10, 2, 0);
  Door().NextEvent.time = "10:02";
  Door().LastEvent.time = "10:02";
  IdleCheck();
  EXPECT_EQ(pc::Video().tones - tones, 1u);
  EXPECT_EQ(Door().LastMinute, 2);
}

TEST_F(SupervisionTest, AnEventNotDueNowDoesNotRun) {
  Door().NextEvent = EventSlot{"10:05", 8, "1"};
  const uint32_t tones = pc::Video().tones;
  At(10, 4, 59);
  IdleCheck();
  EXPECT_EQ(pc::Video().tones - tones, 0u);
  EXPECT_EQ(Door().LastEvent.time, "xx:xx");
  EXPECT_EQ(Door().LastMinute, 4);
}

TEST_F(SupervisionTest, AForcedLogoffEndsTheCallAfterTheEventRan) {
  testing_support::WriteFile(dir + "/EVENTS.1", "10:03 LOGOFF\r\n11:00 CDSTOP\r\n");
  Door().NextEvent = EventSlot{"10:03", 0x29, ""};
  At(10, 3, 10);
  EXPECT_EQ(ExitCodeOf([] { IdleCheck(); }), 0);
  EXPECT_TRUE(Door().ForcedLogoff);
  EXPECT_EQ(Door().LastEvent.time, "10:03");
  EXPECT_EQ(Door().NextEvent.time, "11:00") << "the next event was chosen before the end";
  EXPECT_TRUE(Noticed("\xFE Forced logoff"));
}

TEST_F(SupervisionTest, TheBlankerCountsSixMinuteStepsAndAKeyBringsTheScreenBack) {
  Config().bytes[1541] = 1;
  PutUint16(Config().b(), 1542, 300);
  Door().LastKeyTime = "10:00:40";
  struct Step {
    int minute, second;
    bool blanked;
  } steps[] = {{0, 50, false}, {4, 59, false}, {5, 59, false}, {6, 0, true}, {6, 30, true}, {9, 0, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.minute) + ":" + std::to_string(s.second));
    At(10, s.minute, s.second);
    EXPECT_FALSE(IdleCheck());
    EXPECT_EQ(Door().ScreenBlanked, s.blanked);
    EXPECT_EQ(pc::Video().refresh_on, !s.blanked);
  }
  pc::PushKey(0x1E61);
  At(10, 9, 30);
  EXPECT_TRUE(IdleCheck());
  EXPECT_FALSE(Door().ScreenBlanked);
  EXPECT_TRUE(pc::Video().refresh_on);
  EXPECT_EQ(Door().LastKeyTime, "10:09:30");
  EXPECT_EQ(pc::Keyboard().buffer.size(), 1u) << "the key is not read";
}

TEST_F(SupervisionTest, TheBlankerStaysOffWhenNotConfigured) {
  PutUint16(Config().b(), 1542, 0);
  At(10, 30, 0);
  IdleCheck();
  EXPECT_FALSE(Door().ScreenBlanked);
  EXPECT_TRUE(pc::Video().refresh_on);
}

// A local logon on a node with a modem that rings (its ring line read through the
// UART driver).
class RingAlertTest : public SupervisionTest {
 protected:
  void SetUp() override {
    SupervisionTest::SetUp();
    RemoteCaller(2);
    Drop().SetLocalOnly(true);
    caller->ring = true;
    Config().bytes[5330] = 1;  // RingAlertOn
    Config().bytes[1532] = 1;  // RingLights
    Config().bytes[1533] = 1;  // RingSound
    // Num Lock on as found, and an Insert bit that is no light.
    pc::SetKeyboardStatus(0x20 | 0x80);
  }
};

TEST_F(RingAlertTest, TenFlashesWithTheirTonesThenTheLightsAsFound) {
  const uint32_t tones = pc::Video().tones;
  EXPECT_FALSE(IdleCheck());
  EXPECT_EQ(Door().StatusPage, 16);
  EXPECT_EQ(pc::Video().tones - tones, 10u);
  EXPECT_EQ(pc::Video().speaker_hz, 0);
  EXPECT_EQ(pc::Video().border, 0);
  EXPECT_EQ(pc::KeyboardStatus(), 0x20 | 0x80);
}

TEST_F(RingAlertTest, EachFlashSetsTheBorderAndMovesTheLightOn) {
  // What the keyboard and border show when each flash looks for a key (look 1 is
  // the supervision's own look, before the alert).
  std::vector<std::pair<uint8_t, uint8_t>> trace;  // status byte, border
  for (int look = 2; look <= 11; ++look)
    keys->OnLook(look, [&trace](pc::KeyboardState* k) { trace.emplace_back(k->status, pc::Video().border); });
  IdleCheck();
  const uint8_t caps = 0x40, num = 0x20, scroll = 0x10, insert = 0x80;
  const std::vector<std::pair<uint8_t, uint8_t>> want = {
      {caps | insert, 0},          {scroll | insert, 255},          {num | insert, 0},
      {caps | insert, 255},        {scroll | insert, 0},            {num | insert, 255},
      {caps | insert, 0},          {scroll | insert, 255},          {num | insert, 0},
      {caps | insert, 255},
  };
  EXPECT_EQ(trace, want);
}

TEST_F(RingAlertTest, AKeyPressedDuringTheAlertEndsItAfterThatFlash) {
  // The supervision looks at the keyboard first, then once in every flash: the
  // key comes during the third flash.
  keys->OnLook(4, [](pc::KeyboardState* k) { k->buffer.push_back(0x1E61); });
  const uint32_t tones = pc::Video().tones;
  EXPECT_FALSE(IdleCheck());
  EXPECT_EQ(pc::Video().tones - tones, 3u);
  EXPECT_EQ(pc::Video().speaker_hz, 0);
  EXPECT_EQ(pc::Video().border, 0);
  EXPECT_EQ(pc::KeyboardStatus(), 0x20 | 0x80);
  // The key waits for the reader; the next check reports it.
  EXPECT_TRUE(IdleCheck());
}

TEST_F(RingAlertTest, WhatTheSettingsLeaveOut) {
  struct Case {
    const char* name;
    bool lights, sound, alert_on, local_only, ring;
    uint32_t tones;
    bool page;
  } cases[] = {
      {"no sound", true, false, true, true, true, 0, true},
      {"no lights: the page only", false, true, true, true, true, 0, true},
      {"alert off", true, true, false, true, true, 0, false},
      {"a remote call", true, true, true, false, true, 0, false},
      {"no ring", true, true, true, true, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Door().StatusPage = 1;
    Config().bytes[1532] = c.lights;
    Config().bytes[1533] = c.sound;
    Config().bytes[5330] = c.alert_on;
    Drop().SetLocalOnly(c.local_only);
    caller->ring = c.ring;
    const uint32_t tones = pc::Video().tones;
    EXPECT_EQ(ExitCodeOf([] { IdleCheck(); }), -1);
    EXPECT_EQ(pc::Video().tones - tones, c.tones);
    EXPECT_EQ(Door().StatusPage, c.page ? 16 : 1);
    EXPECT_EQ(pc::KeyboardStatus(), 0x20 | 0x80);
  }
}

TEST_F(SupervisionTest, TheWaitSleepsToTheNextMinute) {
  At(10, 17, 30);
  EXPECT_EQ(SupervisionIdleMs(), 30000);
  At(10, 17, 59);
  EXPECT_EQ(SupervisionIdleMs(), 1000);
}

// What the door itself does inside a pass of the wait (an event that hangs up, a
// display that pauses while the sysop takes time away or the caller types) can
// change a check's answer: the wait after that pass ends at once, not at the
// next minute of the clock.
TEST_F(SupervisionTest, WhatAPassChangedIsLookedAtWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<void()> during_the_pass;  // run at the look where the event's beep sounds
    const char* ends;  // the notice of the end; none when the wait returns
    int want_key;      // the key the wait returns
  } cases[] = {
      {"the modem hung up", [this] { caller->carrier = false; }, "\xFE Lost carrier", -1},
      {"the time was taken", [] {
         Door().TimeAllowance = 360;
         TakeFiveMinutes();
       }, "\xFE Usertime expired", -1},
      {"a key was pushed", [] { pc::PushKey(0x1E61); }, nullptr, 'a'},
      {"the caller typed", [this] { caller->Put("x"); }, nullptr, 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RemoteCaller();
    Door().NextEvent = EventSlot{"10:01", 0x08, "1"};
    At(10, 0, 30);
    bool done = false;
    for (int n = 1; n <= 5000; ++n)
      keys->OnLook(n, [this, &c, &done](pc::KeyboardState*) {
        if (!done && pc::Video().speaker_hz != 0) {
          done = true;
          c.during_the_pass();
        }
      });
    int key = -1;
    const int code = ExitCodeOf([&key] { key = WaitKey(); });
    EXPECT_TRUE(done);
    // (An end hangs up, which takes the modem's own pauses.)
    EXPECT_LT(TimeText(), c.ends ? "10:01:30" : "10:01:01") << "the wait slept on after the pass";
    if (c.ends) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(Noticed(c.ends));
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(key, c.want_key);
    }
  }
}

TEST_F(RingAlertTest, WhileARingCanBeMissedTheWaitLooksMoreOften) {
  At(10, 17, 30);
  EXPECT_EQ(SupervisionIdleMs(), 500);
  Config().bytes[5330] = 0;
  EXPECT_EQ(SupervisionIdleMs(), 30000);
}

TEST_F(SupervisionTest, KeyboardLightsChangeOnlyTheirOwnBit) {
  pc::SetKeyboardStatus(0x8F);
  pc::Pc().keyboard().status2 = 0x5A;
  SetKeyboardLight(KeyboardLight::kCapsLock, true);
  EXPECT_EQ(pc::KeyboardStatus(), 0xCF);
  SetKeyboardLight(KeyboardLight::kScrollLock, true);
  EXPECT_EQ(pc::KeyboardStatus(), 0xDF);
  SetKeyboardLight(KeyboardLight::kCapsLock, false);
  EXPECT_EQ(pc::KeyboardStatus(), 0x9F);
  EXPECT_EQ(pc::Pc().keyboard().status2, 0x5A);
}

}  // namespace

}  // namespace vellomar
