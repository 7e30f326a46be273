/*
 * One clock scales the host's time by a rate; the other moves by a counter its caller advances.
 * The real clock multiplies the time elapsed since its construction, so date and count speed up
 * alike. The virtual clock derives its date from the counter's distance to the last Set().
 */
#include "platform/dos/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {
namespace {

class RealClock : public Clock {
 public:
  explicit RealClock(int rate)
      : rate_(rate), wall_start_(std::chrono::system_clock::now()), steady_start_(std::chrono::steady_clock::now()) {}

  DateTime Now() override {
    auto now = std::chrono::system_clock::now();
    // At rate 60, one host second after the start reads as one minute after it.
    if (rate_ > 1) now = wall_start_ + (now - wall_start_) * rate_;
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     static_cast<int>(ms / 10)};
  }
  uint64_t Millis() override {
    auto now = std::chrono::steady_clock::now();
    if (rate_ > 1) now = steady_start_ + (now - steady_start_) * rate_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  }
  void Sleep(int ms) override {
    // Microseconds keep the fraction that whole milliseconds would lose: 10 ms at rate 60 sleeps
    // 166 us, not 0.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t{ms} * 1000 / rate_));
  }
  int rate() const override { return rate_; }

 private:
  const int rate_;
  const std::chrono::system_clock::time_point wall_start_;
  const std::chrono::steady_clock::time_point steady_start_;
};

// Takes the fields as UTC, matching gmtime_r in Now(), so the host's time zone never shifts a
// virtual time.
int64_t ToSeconds(const DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

// A rate below 1 becomes 1, since Sleep() divides by it.
std::unique_ptr<Clock> NewRealClock(int rate) { return std::make_unique<RealClock>(rate < 1 ? 1 : rate); }

VirtualClock::VirtualClock(const DateTime& start) { Set(start); }

void VirtualClock::Set(const DateTime& t) {
  start_seconds_ = ToSeconds(t);
  // May wrap below zero, which the unsigned subtraction in Now() undoes: with millis_ 0 and 50
  // hundredths, Now() gets 500 ms and returns 50.
  start_millis_ = millis_ - static_cast<uint64_t>(t.hundredths) * 10;
}

DateTime VirtualClock::Now() {
  uint64_t ms = millis_ - start_millis_;
  std::time_t s = static_cast<std::time_t>(start_seconds_ + static_cast<int64_t>(ms / 1000));
  std::tm tm{};
  gmtime_r(&s, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min,         tm.tm_sec,     static_cast<int>((ms % 1000) / 10)};
}

}  // namespace pc
