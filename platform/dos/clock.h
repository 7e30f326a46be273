// The PC's clock: time of day, date and delays. The real clock reads the host's
// local time; the virtual clock moves only when a test (or a delay) moves it, so a
// five-minute wait costs no time in a test.
#pragma once

#include <cstdint>
#include <memory>

namespace pc {

struct DateTime {
  int year = 1980;
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day, as DOS reports them.
  virtual DateTime Now() = 0;
  // A monotonic count of milliseconds, for delays and time-outs.
  virtual uint64_t Millis() = 0;
  // Waits `ms` milliseconds. The real clock sleeps; the virtual one advances.
  virtual void Sleep(int ms) = 0;
  // How many of this clock's milliseconds pass in one of the host's (1 but for a
  // sped-up real clock).
  virtual int rate() const { return 1; }
};

// The host's clock; with `rate` above 1 it runs that many times as fast, from the
// host's time of day at its start (for trying the door's time-outs by hand and in
// end-to-end tests: setting DOOR_CLOCK_RATE).
std::unique_ptr<Clock> NewRealClock(int rate = 1);

// A clock for tests: starts at the given local time and moves only through
// Advance() and Sleep().
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(const DateTime& start = DateTime{2026, 12, 22, 10, 0, 0, 0});
  DateTime Now() override;
  uint64_t Millis() override { return millis_; }
  void Sleep(int ms) override { Advance(ms); }
  void Advance(uint64_t ms) { millis_ += ms; }
  void Set(const DateTime& t);

 private:
  int64_t start_seconds_;  // seconds since 1970 of the start time, as if UTC
  uint64_t start_millis_ = 0;
  uint64_t millis_ = 0;
};

}  // namespace pc
