/*
 * Decides whether a sign-in attempt may go on to the password check, from token buckets and a
 * record of wrong passwords per address. The caller turns the IP into a key with AttemptAddress;
 * Ask then takes a token or gives the wait, and Failed or Succeeded reports how the admitted
 * attempt ended. Ask and Failed both bring the record up to date through RecordOf, which may evict
 * another address through MakeRoom.
 */
#include "tools/web/sign_in_gate.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio/ip/address.hpp>

namespace web {
namespace {

// Rounds up, so the wait is not told too short: 1 ms gives 1 and 1001 ms gives 2.
int SecondsUntil(int64_t now_ms, int64_t at_ms) {
  return std::max(1, static_cast<int>((at_ms - now_ms + 999) / 1000));
}

}  // namespace

std::string AttemptAddress(const std::string& ip) {
  boost::system::error_code ec;
  boost::asio::ip::address a = boost::asio::ip::make_address(ip, ec);
  if (ec) return ip;
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()).to_string();
  if (a.is_v4()) return a.to_string();
  boost::asio::ip::address_v6::bytes_type b = a.to_v6().to_bytes();
  // Clears the low 64 bits: 2001:db8:1:2:3:4:5:6 counts as 2001:db8:1:2::/64.
  for (size_t i = 8; i < b.size(); ++i) b[i] = 0;
  return boost::asio::ip::address_v6(b).to_string() + "/64";
}

SignInGate::Record& SignInGate::RecordOf(const std::string& address, int64_t now_ms) {
  auto it = by_address_.find(address);
  if (it == by_address_.end()) {
    // Done before the insert, so the new record cannot be the one evicted.
    if (by_address_.size() >= limits_.max_addresses) MakeRoom(now_ms);
    Record r;
    r.tokens = limits_.address_burst;
    r.refilled_ms = now_ms;
    it = by_address_.emplace(address, r).first;
  }
  Record& r = it->second;
  // Refill by elapsed time: at 5 per minute, 12,000 ms adds 12,000 * 5 / 60,000 = 1 token.
  r.tokens = std::min(limits_.address_burst,
                      r.tokens + static_cast<double>(now_ms - r.refilled_ms) * limits_.address_per_minute / 60'000.0);
  r.refilled_ms = now_ms;
  if (r.locked && now_ms >= r.not_before_ms) {
    r.locked = false;  // the lock-out is over; the next wrong password locks again
    r.failures = limits_.lock_after - 1;
  }
  r.last_seen_ms = now_ms;
  return r;
}

// An address with a full bucket and no failures tells nothing: it goes first;
// else one without failures, then one not locked out, the one seen longest ago.
void SignInGate::MakeRoom(int64_t now_ms) {
  auto victim = by_address_.end();
  for (auto it = by_address_.begin(); it != by_address_.end(); ++it) {
    const Record& r = it->second;
    // Worked out afresh without storing it, as a record is refilled only when its own address is
    // looked up.
    const double tokens = std::min(
        limits_.address_burst,
        r.tokens + static_cast<double>(now_ms - r.refilled_ms) * limits_.address_per_minute / 60'000.0);
    if (r.failures == 0 && !r.locked && tokens >= limits_.address_burst) {
      by_address_.erase(it);
      return;
    }
    auto rank = [](const Record& x) { return std::make_tuple(x.locked, x.failures > 0, x.last_seen_ms); };
    if (victim == by_address_.end() || rank(r) < rank(victim->second)) victim = it;
  }
  if (victim != by_address_.end()) by_address_.erase(victim);
}

SignInGate::Answer SignInGate::Ask(const std::string& address, int64_t now_ms, int* retry_after_s) {
  if (all_refilled_ms_ < 0) all_refilled_ms_ = now_ms;
  all_tokens_ = std::min(limits_.all_burst,
                         all_tokens_ + static_cast<double>(now_ms - all_refilled_ms_) * limits_.all_per_second / 1000.0);
  all_refilled_ms_ = now_ms;
  Record& r = RecordOf(address, now_ms);
  if (now_ms < r.not_before_ms) {
    *retry_after_s = SecondsUntil(now_ms, r.not_before_ms);
    return r.locked ? Answer::kLockedOut : Answer::kTooMany;
  }
  // With 0.4 tokens at 5 per minute the missing 0.6 takes 7,200 ms, told as 8 seconds.
  if (r.tokens < 1) {
    *retry_after_s = SecondsUntil(
        now_ms, now_ms + static_cast<int64_t>(std::ceil((1 - r.tokens) * 60'000.0 / limits_.address_per_minute)));
    return Answer::kTooMany;
  }
  if (all_tokens_ < 1) {
    *retry_after_s = SecondsUntil(
        now_ms, now_ms + static_cast<int64_t>(std::ceil((1 - all_tokens_) * 1000.0 / limits_.all_per_second)));
    return Answer::kTooMany;
  }
  // Taken only once both buckets hold a whole token, so an attempt turned away by either one costs
  // nothing.
  r.tokens -= 1;
  all_tokens_ -= 1;
  return Answer::kAdmit;
}

bool SignInGate::Failed(const std::string& address, int64_t now_ms, int* failures_in_row) {
  Record& r = RecordOf(address, now_ms);
  ++r.failures;
  *failures_in_row = r.failures;
  if (r.failures >= limits_.lock_after) {
    r.locked = true;
    r.not_before_ms = now_ms + limits_.lock_ms;
    return true;
  }
  if (r.failures >= limits_.backoff_after) {
    // With the default limits the third wrong password gives 1 s and the fourth 2 s; the ninth
    // would give 64 s and is capped at 60. The bound of 30 keeps the shift within int64_t.
    const int doublings = std::min(r.failures - limits_.backoff_after, 30);
    r.not_before_ms = now_ms + std::min<int64_t>(limits_.backoff_max_ms, int64_t{1000} << doublings);
  }
  return false;
}

void SignInGate::Succeeded(const std::string& address) {
  auto it = by_address_.find(address);
  if (it == by_address_.end()) return;
  // Only the failures are cleared; the token the attempt took stays spent.
  it->second.failures = 0;
  it->second.not_before_ms = 0;
  it->second.locked = false;
}

}  // namespace web
