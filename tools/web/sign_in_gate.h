// How many sign-in attempts the web seat takes, so that guessing the password is
// slow for anyone and a guesser cannot stall the server: a token bucket for all
// addresses together and one per address, a back-off after wrong passwords in a
// row from one address, and a lock-out of that address after many. An attempt
// over a limit is answered at once (429) without looking at the password.
//
// IPv6 addresses are counted by their /64 network (one host holds a whole one);
// an IPv4 address in IPv6 form counts as that IPv4 address. Addresses are
// remembered up to a bound; an address with nothing against it is forgotten
// first. Single-threaded: the server's event loop calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace web {

struct SignInLimits {
  double all_per_second = 2;        // attempts from all addresses, in the long run
  double all_burst = 10;            // ... and at once
  double address_per_minute = 5;    // attempts from one address, in the long run
  double address_burst = 5;         // ... and at once
  int backoff_after = 3;            // wrong passwords in a row before the back-off
  int64_t backoff_max_ms = 60'000;  // the back-off doubles from 1 s up to this
  int lock_after = 10;              // wrong passwords in a row that lock the address out
  int64_t lock_ms = 15 * 60'000;
  size_t max_addresses = 4096;
};

// The address an attempt is counted under ("127.0.0.1", "2001:db8:1:2::/64").
std::string AttemptAddress(const std::string& ip);

class SignInGate {
 public:
  enum class Answer { kAdmit, kTooMany, kLockedOut };

  explicit SignInGate(SignInLimits limits = {}) : limits_(limits), all_tokens_(limits.all_burst) {}

  // Whether an attempt from `address` (AttemptAddress) may be checked now; when
  // not, *retry_after_s says when to ask again (at least 1).
  Answer Ask(const std::string& address, int64_t now_ms, int* retry_after_s);
  // The password of an admitted attempt was wrong. True when this locked the
  // address out (*failures_in_row: how many in a row).
  bool Failed(const std::string& address, int64_t now_ms, int* failures_in_row);
  // The password was right: the address's failures are forgotten.
  void Succeeded(const std::string& address);

  const SignInLimits& limits() const { return limits_; }
  size_t addresses() const { return by_address_.size(); }

 private:
  struct Record {
    double tokens = 0;
    int64_t refilled_ms = 0;
    int failures = 0;
    int64_t not_before_ms = 0;  // back-off or lock-out
    bool locked = false;
    int64_t last_seen_ms = 0;
  };
  Record& RecordOf(const std::string& address, int64_t now_ms);
  void MakeRoom(int64_t now_ms);

  SignInLimits limits_;
  double all_tokens_;
  int64_t all_refilled_ms_ = -1;
  std::map<std::string, Record> by_address_;
};

}  // namespace web
