// The node's timed events: the choice of the next event from EVENTS.<node>, the
// event a line gives, what each kind does when it runs, and when the minute check
// runs it (at its minute, late after a busy stretch, across midnight, with a clock
// set back), all on the virtual clock.
#include "supervision/event_schedule.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/door_session.h"
#include "door/write_troubles.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/dos.h"
#include "supervision/call_supervision.h"
#include "supervision/event_file.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

using testing_support::ScreenRow;
using testing_support::WriteFile;
using waiting_door::WaitingDoorTest;

std::string Hex(uint8_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02Xh", v);
  return b;
}

class EventScheduleTest : public WaitingDoorTest {
 protected:
  void SetUp() override {
    WaitingDoorTest::SetUp();
    PutText(Config().b(), 4643 + 61, 60, dir + "\\TEXT");  // language 1's text directory
    Caller().bytes[400] = 1;                                 // Language
    PutText(Config().b(), 1082, 255, "ATZ&H1");              // OffHookCommand
    tones_at_start = pc::Video().tones;
  }

  void Events(const std::string& text) { WriteFile(dir + "/EVENTS.1", text); }
  void On(int day, int hour, int minute, int second) {
    clock->Set(pc::DateTime{2026, 12, day, hour, minute, second, 0});
  }
  // An IdleCheck at this moment of December 2026; its exit code, or -1.
  int CheckAt(int day, int hour, int minute, int second) {
    On(day, hour, minute, second);
    return ExitCodeOf([] { IdleCheck(); });
  }
  uint32_t Tones() const { return pc::Video().tones - tones_at_start; }

  // Runs `act` at the first look of the keyboard at least `ms` from now.
  void AfterMs(uint64_t ms, std::function<void()> act) {
    const uint64_t at = clock->Millis() + ms;
    auto once = std::make_shared<std::function<void()>>(std::move(act));
    for (int n = 1; n <= 20000; ++n)
      keys->OnLook(n, [this, at, once](pc::KeyboardState*) {
        if (*once && clock->Millis() >= at) std::exchange(*once, nullptr)();
      });
  }

  uint32_t tones_at_start = 0;
};

// --- Choosing the next event ---------------------------------------------------

TEST_F(EventScheduleTest, TheNextEventIsTheNearestLineForward) {
  const EventSlot before{"07:07", 0x29, "BEFORE"};
  struct Case {
    const char* name;
    std::string file;  // "-" for no file
    std::string now, last;
    EventSlot want;
  } cases[] = {
      {"the current minute and the one before are farthest",
       "09:59 BEEP 1\r\n10:00 BEEP 2\r\n10:01 BEEP 3\r\n", "10:00:30", "xx:xx", {"10:01", 0x08, "3"}},
      {"the minute before now is a day ahead", "09:59 BEEP 1\r\n10:00 BEEP 2\r\n", "10:00:30", "xx:xx",
       {"09:59", 0x08, "1"}},
      {"ties go to the later line", "11:00 BEEP 1\r\n12:00 CDSTOP\r\n11:00 BEEP 2\r\n", "10:00:00", "xx:xx",
       {"11:00", 0x08, "2"}},
      {"the time of the event that ran last is never chosen", "10:05 BEEP 1\r\n12:00 BEEP 2\r\n", "10:04:00",
       "10:05", {"12:00", 0x08, "2"}},
      {"leading blanks do not hide the time of the event that ran", "   10:05 BEEP 1\r\n12:00 BEEP 2\r\n",
       "10:05:10", "10:05", {"12:00", 0x08, "2"}},
      {"words that are no clock time are passed over",
       "24:00 LOGOFF\r\n12:60 LOGOFF\r\nRESET\r\n7:05 LOGOFF\r\n1a:05 LOGOFF\r\n10:05x LOGOFF\r\n+1:05 LOGOFF\r\n",
       "10:00:00", "xx:xx", before},
      {"a bad time never stands in for a good one that ran", "10:30 BEEP 1\r\n25:00 LOGOFF\r\n", "10:00:00", "10:30",
       before},
      {"comments and empty lines never become events", ";10:01 LOGOFF\r\n\r\n   \r\n10:30 BEEP 1\r\n", "10:00:00",
       "xx:xx", {"10:30", 0x08, "1"}},
      {"a line after comments is the one read", ";one\r\n;two\r\n;three\r\n10:20 TYPE NEWS.ANS\r\n10:40 BEEP 4\r\n",
       "10:00:00", "xx:xx", {"10:20", 0x26, "NEWS.ANS"}},
      {"only the current minute", "10:00 BEEP 1\r\n", "10:00:30", "xx:xx", before},
      {"a time alone is an event without an action", "10:10\r\n", "10:00:00", "xx:xx", {"10:10", 0x00, "BEFORE"}},
      {"unknown words give no kind of their own", "10:10 MAINT NOW\r\n", "10:00:00", "xx:xx",
       {"10:10", 0x00, "BEFORE"}},
      {"a line longer than 255 characters", "10:10 TYPE " + std::string(300, 'A') + "\r\n10:20 BEEP 1\r\n",
       "10:00:00", "xx:xx", {"10:10", 0x26, std::string(30, 'A')}},
      {"a Ctrl-Z ends the file", "10:30 BEEP 1\r\n\x1A" "10:20 BEEP 2\r\n", "10:00:00", "xx:xx",
       {"10:30", 0x08, "1"}},
      {"LF line ends and no end on the last line", "10:40 BEEP 1\n10:30 BEEP 2", "10:00:00", "xx:xx",
       {"10:30", 0x08, "2"}},
      {"no file", "-", "10:00:00", "xx:xx", before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir + "/EVENTS.1");
    if (c.file != "-") Events(c.file);
    Door().NextEvent = before;
    Door().LastEvent = EventSlot{c.last, 0x08, ""};
    On(22, std::stoi(c.now.substr(0, 2)), std::stoi(c.now.substr(3, 2)), std::stoi(c.now.substr(6, 2)));
    FindNextEvent();
    EXPECT_EQ(Door().NextEvent.time, c.want.time);
    EXPECT_EQ(Hex(Door().NextEvent.type), Hex(c.want.type));
    EXPECT_EQ(Door().NextEvent.argument, c.want.argument);
  }
}

TEST_F(EventScheduleTest, TenThousandLinesWithCommentsTheLaterOfTwoNearestWins) {
  std::string file;
  for (int i = 1; i <= 10000; ++i) {
    if (i % 100 == 0) {
      file += "; line " + std::to_string(i) + ": 10:01 LOGOFF\r\n";
    } else if (i == 5001 || i == 9001) {
      file += "10:01 BEEP " + std::to_string(i) + "\r\n";
    } else {
      const int minute = 12 * 60 + i % 600;  // 12:00 to 21:59
      file += TwoDigits(static_cast<uint16_t>(minute / 60)) + ":" + TwoDigits(static_cast<uint16_t>(minute % 60)) +
              " BEEP " + std::to_string(i) + "\r\n";
    }
  }
  Events(file);
  FindNextEvent();  // at 10:00:00
  EXPECT_EQ(Door().NextEvent.time, "10:01");
  EXPECT_EQ(Door().NextEvent.argument, "9001");
  // With that time run, 12:00 falls on comment lines only: the last 12:01 line.
  Door().LastEvent = Door().NextEvent;
  FindNextEvent();
  EXPECT_EQ(Door().NextEvent.time, "12:01");
  EXPECT_EQ(Door().NextEvent.argument, "9601");
}

TEST_F(EventScheduleTest, TheDistanceIsElapsedSecondsToTheEventsLastSecond) {
  for (const char* from : {"00:00:00", "10:00:30", "23:59:59"}) {
    for (int m = 0; m < 24 * 60; ++m) {
      const std::string time = TwoDigits(static_cast<uint16_t>(m / 60)) + ":" + TwoDigits(static_cast<uint16_t>(m % 60));
      ASSERT_EQ(EventDistance(from, time), ElapsedSeconds(from, time + ":59")) << from << " to " << time;
    }
  }
  EXPECT_EQ(EventDistance("10:00:00", "24:00"), -1);
  EXPECT_EQ(EventDistance("10:00:00", "10:0"), -1);
  EXPECT_EQ(EventDistance("xx:xx:00", "10:00"), -1);
}

// The BBS on another node may rewrite the file while the door runs; a choice made
// from one reading of it cannot join the position found in one version to the
// text of another.
TEST_F(EventScheduleTest, TheChoiceIsMadeFromOneReadingOfTheFile) {
  Events(";a\r\n;b\r\n10:30 BEEP 1\r\n10:20 LOGOFF\r\n");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
  FindNextEvent();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if (e->len > 0 && std::string(e->name) == "EVENTS.1") ++opens;
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(Door().NextEvent.time, "10:20");
  EXPECT_EQ(Door().NextEvent.type, 0x29);
}

TEST_F(EventScheduleTest, AReadErrorEndsTheProgram) {
  // The kernel answers every read of this process's memory at address 0 with an
  // I/O error, so the file opens and the first read fails.
  std::filesystem::create_symlink("/proc/self/mem", dir + "/EVENTS.1");
  ASSERT_TRUE(pc::DosFileExists(EventsFilePath()));
  EXPECT_EQ(ExitCodeOf([] { FindNextEvent(); }), 100);
  EXPECT_EQ(console->notices, std::vector<std::string>{"Runtime error 100: " + std::string(pc::DosErrorText(100)) +
                                                         " while reading " + SysopPath(EventsFilePath())});
}

// --- The event a line gives ------------------------------------------------------

TEST_F(EventScheduleTest, TheLastKeywordDecidesTheType) {
  struct Case {
    std::string line;
    uint8_t type;
    std::string argument;
  } cases[] = {
      {"12:00 OFFHOOK LOGOFF", 0x29, "EVENT.ANS"},  // forced logoff; the off-hook bit is lost
      {"12:00 LOGOFF ONHOOK", 0x60, "EVENT.ANS"},   // hang up only, no logoff
      {"12:00 ONHOOK", 0x40, "EVENT.ANS"},
      {"12:00 OFFHOOK", 0x80, "EVENT.ANS"},
      {"12:00 LOGOFF OFFHOOK", 0xA0, "EVENT.ANS"},
      {"12:00 RESET", 0x11, "EVENT.ANS"},  // takes no argument: the earlier one stays
      {"12:00 RESET LOGOFF", 0x29, "EVENT.ANS"},
      {"12:00 LOGOFF RESET", 0x11, "EVENT.ANS"},
      {"12:00 TYPE", 0x26, ""},
      {"12:00 TYPE NEWS.ANS", 0x26, "NEWS.ANS"},
      {"12:00 type news.ans", 0x26, "news.ans"},
      {"12:00 NEWS.ANS TYPE", 0x26, "TYPE"},  // the argument is word 3 wherever the keyword stands
      {"12:00 RUN X TYPE", 0x26, "X"},
      {"12:00 TYPE " + std::string(40, 'N'), 0x26, std::string(30, 'N')},
      {"12:00 BEEP 3", 0x08, "3"},
      {"12:00 BEEP", 0x08, ""},
      {"   12:00   BEEP   2  ", 0x08, "2"},
      {"12:00 RUNDOOR GAMES", 0x23, "GAMES"},
      {"12:00 RUN NIGHTLY", 0x17, "NIGHTLY"},
      {"12:00 CDPLAY 4", 0x04, "4"},
      {"12:00 CDSTOP", 0x05, "EVENT.ANS"},
      {"12:00 RESET CDPLAY 2", 0x14, "CDPLAY"},
      {"12:00 FOO", 0x00, "EVENT.ANS"},
      {"12:00", 0x00, "EVENT.ANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EventSlot slot{"23:30", 0x26, "EVENT.ANS"};
    ParseEventLine(c.line, &slot);
    EXPECT_EQ(slot.time, "12:00");
    EXPECT_EQ(Hex(slot.type), Hex(c.type));
    EXPECT_EQ(slot.argument, c.argument);
  }
}

// --- What an event does ------------------------------------------------------------

TEST_F(EventScheduleTest, EachKindActsAsWritten) {
  struct Case {
    const char* name;
    uint8_t type;
    std::string argument;
    uint8_t border;
    uint32_t tones;
    bool logoff;
    std::string sent;  // to the caller
    int hang_ups;
  } cases[] = {
      {"no event", 0x00, "", 0, 0, false, "", 0},
      {"BBS reset", 0x11, "", 0, 0, false, "", 0},
      {"exit BBS", 0x02, "", 0, 0, false, "", 0},
      {"online door", 0x23, "GAMES", 0, 0, false, "", 0},
      {"CD start", 0x04, "2", 4, 0, false, "", 0},
      {"CD stop", 0x05, "", 4, 0, false, "", 0},
      {"offline door", 0x17, "NIGHTLY", 4, 0, false, "", 0},
      {"a file for the caller on line", 0x26, "NEWS.ANS", 4, 0, false, "Evening news\r\n", 0},
      {"a file not marked for a caller on line", 0x06, "NEWS.ANS", 4, 0, false, "", 0},
      {"two beeps", 0x08, "2", 4, 2, false, "", 0},
      {"BEEP 0", 0x08, "0", 4, 0, false, "", 0},
      {"BEEP X", 0x08, "X", 4, 0, false, "", 0},
      {"BEEP -3", 0x08, "-3", 4, 0, false, "", 0},
      {"forced logoff", 0x29, "", 4, 0, true, "", 0},
      {"off hook", 0x80, "", 0, 0, false, "ATZ&H1\r", 0},
      {"off hook, carried flag", 0xA0, "", 0, 0, false, "ATZ&H1\r", 0},
      {"hang up", 0x40, "", 0, 0, false, "", 1},
      {"hang up, carried flag", 0x60, "", 0, 0, false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RemoteCaller();
    caller->carrier = true;
    WriteFile(dir + "/TEXT/NEWS.ANS", "Evening news\r\n");
    caller->from_pc.clear();
    SetBorderColour(7);
    const EventSlot event{"10:00", c.type, c.argument};
    Door().NextEvent = event;
    RunEvent();
    EXPECT_EQ(pc::Video().border, c.border);
    EXPECT_EQ(Tones(), c.tones);
    EXPECT_EQ(pc::Video().speaker_hz, 0);
    EXPECT_EQ(Door().ForcedLogoff, c.logoff);
    if (c.hang_ups == 0) {
      EXPECT_EQ(caller->from_pc, c.sent);
    }
    EXPECT_EQ(caller->dtr_drops, c.hang_ups);
    EXPECT_EQ(Door().LastEvent.time, "10:00");
    EXPECT_EQ(Door().LastEvent.type, c.type);
    EXPECT_EQ(Door().LastEvent.argument, c.argument);
  }
}

TEST_F(EventScheduleTest, ABeepIsAGapAToneAndASilence) {
  std::vector<std::pair<uint64_t, int>> speaker;  // moment a look found a change, tone
  const uint64_t start = clock->Millis();
  for (int n = 1; n <= 200; ++n)
    keys->OnLook(n, [&](pc::KeyboardState*) {
      const int hz = pc::Video().speaker_hz;
      if (speaker.empty() ? hz != 0 : speaker.back().second != hz) speaker.emplace_back(clock->Millis() - start, hz);
    });
  Door().NextEvent = EventSlot{"10:00", 0x08, "3"};
  RunEvent();
  const std::vector<std::pair<uint64_t, int>> want = {{50, 1000}, {150, 0}, {200, 1000}, {300, 0}, {350, 1000}};
  EXPECT_EQ(speaker, want);
  EXPECT_EQ(pc::Video().speaker_hz, 0);
  EXPECT_EQ(clock->Millis() - start, 450u);
  EXPECT_EQ(pc::Video().border, 4);
}

// Rounds start every 150 ms; a round that finds input or no carrier beeps no more.
// At 1000 ms the seventh tone sounds (950 to 1050), so seven are heard, and the
// input is left for the door to read.
TEST_F(EventScheduleTest, ALongBeepGivesWayToAKeyOrALostCarrier) {
  using Step = std::function<void(pc::MemoryWire::Side*)>;
  struct Case {
    const char* name;
    Step at_one_second, afterwards;
  } cases[] = {
      {"a key of the sysop", [](pc::MemoryWire::Side*) { pc::PushKey(0x1E61); },
       [](pc::MemoryWire::Side*) {
         ASSERT_EQ(pc::Keyboard().buffer.size(), 1u);
         EXPECT_EQ(pc::Keyboard().buffer.front(), 0x1E61);
       }},
      {"a key of the caller", [](pc::MemoryWire::Side* wire) { wire->Put("x"); },
       [](pc::MemoryWire::Side*) {
         ASSERT_TRUE(CommCharWaiting());
         EXPECT_EQ(CommReadChar(), 'x');
       }},
      {"the carrier gone", [](pc::MemoryWire::Side* wire) { wire->carrier = false; },
       [](pc::MemoryWire::Side*) { EXPECT_FALSE(CommCarrier()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RemoteCaller();
    const uint64_t start = clock->Millis();
    AfterMs(1000, [this, &c] { c.at_one_second(caller.get()); });
    Door().NextEvent = EventSlot{"10:00", 0x08, "30000"};
    RunEvent();
    EXPECT_EQ(Tones(), 7u);
    EXPECT_EQ(pc::Video().speaker_hz, 0);
    EXPECT_EQ(clock->Millis() - start, 1050u);
    c.afterwards(caller.get());
  }
}

// Input that was waiting when the beep began (the caller typing ahead in a chat,
// a key the sysop pressed before) does not silence it: only what arrives while it
// sounds does. What waited, and what came, stays for the door to read, in order.
TEST_F(EventScheduleTest, ABeepGivesWayOnlyToInputThatArrivesWhileItSounds) {
  struct Case {
    const char* name;
    bool key_before, byte_before;
    bool byte_at_one_second;
    uint32_t tones;
    std::string bytes;  // what the caller's side holds afterwards
  } cases[] = {
      {"a key typed ahead", true, false, false, 5, ""},
      {"caller bytes typed ahead", false, true, false, 5, "ab"},
      {"both, then a byte while it sounds", true, true, true, 7, "abx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RemoteCaller();
    if (c.key_before) pc::PushKey(0x1E61);
    if (c.byte_before) caller->Put("ab");
    pc::Idle();  // the bytes reach the driver
    if (c.byte_at_one_second) AfterMs(1000, [this] { caller->Put("x"); });
    Door().NextEvent = EventSlot{"10:00", 0x08, c.byte_at_one_second ? "30000" : "5"};
    RunEvent();
    EXPECT_EQ(Tones(), c.tones);
    EXPECT_EQ(pc::KeyPressed(), c.key_before);
    std::string bytes;
    for (int i = 0; i < 3; ++i) pc::Idle();
    while (CommCharWaiting()) bytes += CommReadChar();
    EXPECT_EQ(bytes, c.bytes);
  }
}

// --- When events run -------------------------------------------------------------

TEST_F(EventScheduleTest, AnEventAtTheCurrentMinuteRunsOnceAndPage3ShowsTheNext) {
  Events("10:01 BEEP 1\r\n10:30 LOGOFF\r\n");
  Drop().SetStatusLineOn(true);
  PutText(Caller().b(), 31, 30, "Leeds");
  Door().StatusPage = 3;
  On(22, 10, 0, 20);
  FindNextEvent();
  ASSERT_EQ(Door().NextEvent.time, "10:01");
  EXPECT_EQ(CheckAt(22, 10, 1, 0), -1);
  EXPECT_EQ(Tones(), 1u);
  EXPECT_EQ(Door().LastEvent.time, "10:01");
  EXPECT_EQ(Door().NextEvent.time, "10:30");
  const std::string location = " Location:" + PadCut("Leeds", 30, true);
  EXPECT_EQ(ScreenRow(2), location + " Next event:" + PadCut("10:30 Forced Logoff ", 28, true));
  EXPECT_EQ(pc::Video().border, 4);
  EXPECT_EQ(CheckAt(22, 10, 1, 40), -1);
  EXPECT_EQ(CheckAt(22, 10, 2, 0), -1);
  EXPECT_EQ(CheckAt(22, 10, 29, 0), -1);
  EXPECT_EQ(Tones(), 1u);
  EXPECT_FALSE(Door().ForcedLogoff);
}

TEST_F(EventScheduleTest, TheStartValueRunsAtMidnightAndReadsTheFileFirst) {
  Events("00:00 BEEP 1\r\n00:05 BEEP 2\r\n");
  EXPECT_EQ(CheckAt(22, 23, 59, 30), -1);
  EXPECT_EQ(Door().NextEvent.time, "00:00");
  SetBorderColour(7);
  EXPECT_EQ(CheckAt(23, 0, 0, 10), -1);
  EXPECT_EQ(Door().LastEvent.time, "00:00");
  EXPECT_EQ(Door().LastEvent.type, 0x01);
  EXPECT_EQ(pc::Video().border, 0) << "a BBS reset: the border turned red and back";
  EXPECT_EQ(Door().NextEvent.time, "00:05");
  EXPECT_EQ(Tones(), 0u);
  EXPECT_EQ(CheckAt(23, 0, 5, 0), -1);
  EXPECT_EQ(Tones(), 2u);
}

// The door printed for minutes, with no look at the clock, past an event's minute.
TEST_F(EventScheduleTest, AnEventWhoseMinutePassedRunsLateOnce) {
  Events("10:05 BEEP 2\r\n10:20 CDSTOP\r\n");
  On(22, 10, 1, 0);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 10, 1, 0), -1);
  EXPECT_EQ(CheckAt(22, 10, 7, 30), -1);
  EXPECT_EQ(Tones(), 2u);
  EXPECT_EQ(Door().LastEvent.time, "10:05");
  EXPECT_EQ(Door().NextEvent.time, "10:20");
  EXPECT_EQ(CheckAt(22, 10, 8, 0), -1);
  EXPECT_EQ(CheckAt(22, 10, 20, 0), -1);
  EXPECT_EQ(Tones(), 2u);
  EXPECT_EQ(Door().LastEvent.time, "10:20");
}

TEST_F(EventScheduleTest, EveryEventABusyStretchPassedRunsInTurnUpToAForcedLogoff) {
  RemoteCaller();
  WriteFile(dir + "/TEXT/LOGOFF.ANS", "Goodbye now\r\n");
  Events("10:05 BEEP 2\r\n10:08 LOGOFF\r\n10:30 CDSTOP\r\n");
  On(22, 10, 1, 0);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 10, 1, 0), -1);
  caller->from_pc.clear();
  EXPECT_EQ(CheckAt(22, 10, 9, 0), 0);
  EXPECT_EQ(Tones(), 2u);
  EXPECT_EQ(Door().LastEvent.time, "10:08");
  EXPECT_EQ(Door().NextEvent.time, "10:30");
  EXPECT_TRUE(Noticed("\xFE Forced logoff"));
  // The LOGOFF screen reaches the caller, then the line is hung up.
  const size_t goodbye = caller->from_pc.find("Goodbye now");
  ASSERT_NE(goodbye, std::string::npos);
  EXPECT_GE(caller->dtr_drops, 1);
  EXPECT_GT(caller->from_pc.find("ATH0"), goodbye);
}

// 500 beeps take 75 seconds: the event of the next minute comes due meanwhile.
TEST_F(EventScheduleTest, AnEventThatComesDueWhileAnotherRunsIsTheNextLooks) {
  Events("10:05 BEEP 500\r\n10:06 BEEP 1\r\n10:30 CDSTOP\r\n");
  On(22, 10, 4, 0);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 10, 4, 0), -1);
  EXPECT_EQ(CheckAt(22, 10, 5, 0), -1);
  EXPECT_EQ(Tones(), 500u);
  EXPECT_EQ(TimeText(), "10:06:15");
  EXPECT_EQ(Door().NextEvent.time, "10:06");
  EXPECT_EQ(ExitCodeOf([] { IdleCheck(); }), -1);
  EXPECT_EQ(Tones(), 501u);
  EXPECT_EQ(Door().NextEvent.time, "10:30");
}

TEST_F(EventScheduleTest, ALateEventAcrossMidnight) {
  Events("00:01 BEEP 1\r\n12:00 CDSTOP\r\n");
  On(22, 23, 58, 0);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 23, 58, 30), -1);
  EXPECT_EQ(CheckAt(23, 0, 3, 0), -1);
  EXPECT_EQ(Tones(), 1u);
  EXPECT_EQ(Door().NextEvent.time, "12:00");
}

TEST_F(EventScheduleTest, TheFirstLookServesTheTimeSinceTheDoorStarted) {
  struct Case {
    const char* name;
    const char* door_start;
    int day, hour, minute;
    std::string last;  // LastEvent's time after the look
  } cases[] = {
      {"started before midnight, busy past it", "23:58:00", 23, 0, 2, "00:00"},
      {"started after midnight", "10:00:00", 22, 10, 7, "xx:xx"},
      {"started at midnight, first look a minute later", "00:00:40", 22, 0, 1, "00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Events("00:30 BEEP 1\r\n");
    PutText(Caller().b(), 675, 8, c.door_start);
    EXPECT_EQ(CheckAt(c.day, c.hour, c.minute, 0), -1);
    EXPECT_EQ(Door().LastEvent.time, c.last);
    EXPECT_EQ(Door().NextEvent.time, c.last == "00:00" ? "00:30" : "00:00");
  }
}

// The clock jumps two days on: every line due in the last day before the jump
// runs once, in time order, those before the next event's time too.
TEST_F(EventScheduleTest, AJumpOfMoreThanADayRunsTheLastDaysEventsInOrder) {
  Events("00:04 BEEP 1\r\n00:01 BEEP 1\r\n00:02 BEEP 1\r\n00:03 BEEP 1\r\n00:06 BEEP 1\r\n00:05 BEEP 1\r\n"
         "12:00 CDSTOP\r\n");
  std::vector<std::string> ran;
  for (int n = 1; n <= 20000; ++n)
    keys->OnLook(n, [&ran](pc::KeyboardState*) {
      if (ran.empty() || ran.back() != Door().LastEvent.time) ran.push_back(Door().LastEvent.time);
    });
  On(22, 0, 0, 30);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 0, 0, 30), -1);
  EXPECT_EQ(CheckAt(22, 0, 1, 0), -1);
  EXPECT_EQ(CheckAt(22, 0, 2, 0), -1);
  ASSERT_EQ(Tones(), 2u);
  ASSERT_EQ(Door().NextEvent.time, "00:03");
  ran = {"00:02"};
  EXPECT_EQ(CheckAt(24, 13, 0, 0), -1);
  // (The beeps are seen as they sound; the CD stop, which waits for nothing, ran last.)
  const std::vector<std::string> want = {"00:02", "00:01", "00:02", "00:03", "00:04", "00:05", "00:06"};
  EXPECT_EQ(ran, want);
  EXPECT_EQ(Door().LastEvent.time, "12:00");
  EXPECT_EQ(Tones(), 8u);
  EXPECT_EQ(Door().NextEvent.time, "00:01");
  // The next minutes run nothing more.
  EXPECT_EQ(CheckAt(24, 13, 1, 0), -1);
  EXPECT_EQ(Tones(), 8u);
}

// The first line of that day is the one that ran last, two days before.
TEST_F(EventScheduleTest, AJumpOfMoreThanADayRunsTheLineThatRanLastToo) {
  Events("00:02 BEEP 1\r\n00:05 BEEP 2\r\n");
  On(22, 0, 1, 0);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 0, 1, 0), -1);
  EXPECT_EQ(CheckAt(22, 0, 2, 0), -1);
  ASSERT_EQ(Tones(), 1u);
  ASSERT_EQ(Door().LastEvent.time, "00:02");
  ASSERT_EQ(Door().NextEvent.time, "00:05");
  EXPECT_EQ(CheckAt(24, 13, 0, 0), -1);
  EXPECT_EQ(Tones(), 4u);
  EXPECT_EQ(Door().LastEvent.time, "00:05");
  EXPECT_EQ(Door().NextEvent.time, "00:02");
}

TEST_F(EventScheduleTest, AClockSetBackBringsNoEventBack) {
  Events("10:00 BEEP 1\r\n10:05 BEEP 2\r\n10:10 BEEP 3\r\n");
  On(22, 10, 4, 0);
  FindNextEvent();
  EXPECT_EQ(CheckAt(22, 10, 4, 30), -1);
  EXPECT_EQ(CheckAt(22, 10, 5, 0), -1);
  EXPECT_EQ(Tones(), 2u);
  EXPECT_EQ(Door().NextEvent.time, "10:10");
  // Set back six minutes, then on through the minutes that ran before.
  for (int minute : {59, 0, 1, 5, 9}) {
    SCOPED_TRACE(minute);
    EXPECT_EQ(CheckAt(22, minute == 59 ? 9 : 10, minute, 0), -1);
    EXPECT_EQ(Tones(), 2u);
  }
  EXPECT_EQ(CheckAt(22, 10, 10, 0), -1);
  EXPECT_EQ(Tones(), 5u);
  // Set back a day to a later minute: nothing runs late.
  EXPECT_EQ(CheckAt(21, 10, 30, 0), -1);
  EXPECT_EQ(Door().NextEvent.time, "10:00");
  EXPECT_EQ(Tones(), 5u);
}

}  // namespace

}  // namespace vellomar
