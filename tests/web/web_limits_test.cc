// The web seat's defences, piece by piece: the sign-in limits (buckets, back-off,
// lock-out), the count of connections and who gives way, the bounded queue of
// password checks, the names the server answers to, the log line's form.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tools/web/check_workers.h"
#include "tools/web/connection_table.h"
#include "tools/web/http_server.h"
#include "tools/web/origin_check.h"
#include "tools/web/sign_in_gate.h"
#include "tools/web/web_log.h"

namespace vellomar {
namespace {

using Answer = web::SignInGate::Answer;

// ---- Sign-in limits ----

TEST(WebSignInGate, OneAddressGetsItsBurstThenOneAttemptPerRefill) {
  web::SignInLimits l;
  l.address_burst = 3;
  l.address_per_minute = 6;  // one every 10 s
  l.all_burst = 100;
  l.all_per_second = 100;
  web::SignInGate g(l);
  int retry = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Ask("10.0.0.1", 0, &retry), Answer::kAdmit) << i;
  EXPECT_EQ(g.Ask("10.0.0.1", 0, &retry), Answer::kTooMany);
  EXPECT_EQ(retry, 10);
  EXPECT_EQ(g.Ask("10.0.0.2", 0, &retry), Answer::kAdmit);  // another address has its own
  EXPECT_EQ(g.Ask("10.0.0.1", 9'999, &retry), Answer::kTooMany);
  EXPECT_EQ(g.Ask("10.0.0.1", 10'000, &retry), Answer::kAdmit);
  EXPECT_EQ(g.Ask("10.0.0.1", 10'001, &retry), Answer::kTooMany);
}

TEST(WebSignInGate, AllAddressesTogetherHaveALimit) {
  web::SignInLimits l;
  l.all_burst = 2;
  l.all_per_second = 1;
  web::SignInGate g(l);
  int retry = 0;
  EXPECT_EQ(g.Ask("10.0.0.1", 0, &retry), Answer::kAdmit);
  EXPECT_EQ(g.Ask("10.0.0.2", 0, &retry), Answer::kAdmit);
  EXPECT_EQ(g.Ask("10.0.0.3", 0, &retry), Answer::kTooMany);
  EXPECT_EQ(retry, 1);
  EXPECT_EQ(g.Ask("10.0.0.3", 1000, &retry), Answer::kAdmit);
}

TEST(WebSignInGate, WrongPasswordsInARowBackOffThenLockOut) {
  web::SignInLimits l;
  l.address_burst = 1000;
  l.all_burst = 1000;
  l.backoff_after = 3;
  l.backoff_max_ms = 4000;
  l.lock_after = 6;
  l.lock_ms = 60'000;
  web::SignInGate g(l);
  int retry = 0, in_row = 0;
  int64_t now = 0;
  // Failure n, and how long the next attempt must wait after it.
  const struct {
    int failures;
    int64_t wait_ms;
    bool locked;
  } steps[] = {{1, 0, false}, {2, 0, false}, {3, 1000, false}, {4, 2000, false}, {5, 4000, false}, {6, 60'000, true}};
  for (const auto& s : steps) {
    ASSERT_EQ(g.Ask("10.0.0.9", now, &retry), Answer::kAdmit) << s.failures;
    EXPECT_EQ(g.Failed("10.0.0.9", now, &in_row), s.locked) << s.failures;
    EXPECT_EQ(in_row, s.failures);
    if (s.wait_ms > 0) {
      EXPECT_NE(g.Ask("10.0.0.9", now + s.wait_ms - 1, &retry), Answer::kAdmit) << s.failures;
      EXPECT_EQ(retry, 1) << s.failures;
    }
    now += s.wait_ms;
  }
  EXPECT_EQ(g.Ask("10.0.0.9", now - 1, &retry), Answer::kLockedOut);
  EXPECT_EQ(g.Ask("10.0.0.8", now - 1, &retry), Answer::kAdmit);  // others are not locked out
  // After the lock-out one more wrong password locks again; a right one clears all.
  ASSERT_EQ(g.Ask("10.0.0.9", now, &retry), Answer::kAdmit);
  EXPECT_TRUE(g.Failed("10.0.0.9", now, &in_row));
  now += 60'000;
  ASSERT_EQ(g.Ask("10.0.0.9", now, &retry), Answer::kAdmit);
  g.Succeeded("10.0.0.9");
  EXPECT_FALSE(g.Failed("10.0.0.9", now, &in_row));
  EXPECT_EQ(in_row, 1);
}

TEST(WebSignInGate, AddressesAreCountedByHostAndRememberedUpToABound) {
  struct Case {
    const char* ip;
    const char* counted;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::99", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
  };
  for (const Case& c : cases) EXPECT_EQ(web::AttemptAddress(c.ip), c.counted) << c.ip;
  web::SignInLimits l;
  l.max_addresses = 3;
  l.all_burst = 1000;
  web::SignInGate g(l);
  int retry = 0, in_row = 0;
  g.Ask("10.0.0.1", 0, &retry);
  g.Failed("10.0.0.1", 0, &in_row);
  for (int i = 2; i < 20; ++i) g.Ask("10.0.0." + std::to_string(i), 0, &retry);
  EXPECT_LE(g.addresses(), 3u);
  g.Failed("10.0.0.1", 0, &in_row);
  EXPECT_EQ(in_row, 2);  // the address with a failure was kept
}

// ---- Connections ----

TEST(WebConnections, TheLongestIdleGivesWayAndBusyOnesStay) {
  web::ConnectionTable t(/*max_total=*/4, /*max_per_address=*/3);
  std::vector<uint64_t> gone;
  const uint64_t a1 = t.Open("a", &gone), a2 = t.Open("a", &gone), a3 = t.Open("a", &gone);
  EXPECT_TRUE(gone.empty());
  t.SetBusy(a1, true);
  // Address a is full: its longest idle one (a2) goes for a4.
  const uint64_t a4 = t.Open("a", &gone);
  EXPECT_NE(a4, 0u);
  EXPECT_EQ(gone, std::vector<uint64_t>{a2});
  gone.clear();
  // a1 answered and idles again: now a3 is the longest idle of a.
  t.SetBusy(a1, false);
  const uint64_t b1 = t.Open("b", &gone);
  EXPECT_TRUE(gone.empty());
  // Four in all: the address holding the most gives its longest idle one up.
  const uint64_t c1 = t.Open("c", &gone);
  EXPECT_EQ(gone, std::vector<uint64_t>{a3});
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t.from("a"), 2u);
  gone.clear();
  // Every one busy: a new one is refused, nobody gives way.
  for (uint64_t id : {a1, a4, b1, c1}) t.SetBusy(id, true);
  EXPECT_EQ(t.Open("d", &gone), 0u);
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(t.LongestIdle(), 0u);
  t.Close(a1);
  EXPECT_NE(t.Open("d", &gone), 0u);
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(t.size(), 4u);
}

TEST(WebConnections, TheCountLeavesRoomForDoorsUnderTheDescriptorLimit) {
  struct Case {
    size_t limit, connections;
  } cases[] = {{64, 16}, {256, 16}, {1024, 352}, {4096, 512}, {1u << 20, 512}};
  for (const Case& c : cases) EXPECT_EQ(web::ConnectionsFor(c.limit), c.connections) << c.limit;
}

// ---- Password checks off the event loop ----

TEST(WebCheckWorkers, JobsRunOnOtherThreadsAndTheQueueIsBounded) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> done{0};
  std::atomic<int> started{0};
  const std::thread::id me = std::this_thread::get_id();
  std::atomic<bool> elsewhere{true};
  {
    web::CheckWorkers w(/*threads=*/1, /*max_waiting=*/2);
    auto job = [&] {
      if (std::this_thread::get_id() == me) elsewhere = false;
      ++started;
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return release; });
      ++done;
    };
    EXPECT_TRUE(w.Post(job));
    // The first one runs (held); two wait; the fourth is refused at once.
    while (started == 0) std::this_thread::yield();
    EXPECT_TRUE(w.Post(job));
    EXPECT_TRUE(w.Post(job));
    EXPECT_FALSE(w.Post(job));
    EXPECT_EQ(w.waiting(), 2u);
    {
      std::lock_guard<std::mutex> lock(m);
      release = true;
    }
    cv.notify_all();
    while (done < 3) std::this_thread::yield();
    EXPECT_TRUE(w.Post([&] { ++done; }));
    while (done < 4) std::this_thread::yield();
  }
  EXPECT_TRUE(elsewhere);
}

// ---- Names ----

TEST(WebHost, OnlyTheServersOwnNamesAreAnswered) {
  const std::vector<std::string> names = {"bbs.example.org"};
  struct Case {
    const char* host;
    const char* listen;
    bool ok;
  } cases[] = {
      {"127.0.0.1:8023", "127.0.0.1", true},
      {"localhost:8023", "127.0.0.1", true},
      {"LOCALHOST", "127.0.0.1", true},
      {"bbs.example.org", "127.0.0.1", true},
      {"BBS.Example.Org.:443", "127.0.0.1", true},
      {"evil.example:8023", "127.0.0.1", false},   // a rebound name
      {"bbs.example.org.evil.example", "127.0.0.1", false},
      {"127.0.0.2:8023", "127.0.0.1", false},
      {"[::1]:8023", "::1", true},
      {"[::1]:8023", "127.0.0.1", false},
      {"192.0.2.1:8023", "0.0.0.0", true},         // listening on all: any address
      {"[2001:db8::1]:8023", "::", true},
      {"evil.example", "0.0.0.0", false},
      {"", "127.0.0.1", false},
      {"127.0.0.1:80x", "127.0.0.1", false},
      {"a b", "127.0.0.1", false},
      {"[::1", "::1", false},
      {"user@127.0.0.1", "127.0.0.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(web::HostAllowed(c.host, c.listen, names), c.ok) << c.host << " " << c.listen;
}

TEST(WebHost, TheOriginsSchemeMustBeThePlainServersOwn) {
  EXPECT_TRUE(web::OriginAllowed("http://127.0.0.1:8023", "127.0.0.1:8023", {}));
  EXPECT_FALSE(web::OriginAllowed("https://127.0.0.1:8023", "127.0.0.1:8023", {}));
  EXPECT_TRUE(web::OriginAllowed("https://bbs.example.org", "bbs.example.org", {"https://bbs.example.org"}));
  EXPECT_FALSE(web::OriginAllowed("http://bbs.example.org", "bbs.example.org:8023", {"https://bbs.example.org"}));
}

// ---- The log ----

TEST(WebLog, OneStampedLineWhateverTheTextHolds) {
  const std::string line = web::LogLineText(0, 42, "wrong password from 127.0.0.1\n(1 in a row)");
  EXPECT_EQ(line.substr(line.find(' ', 11)), " vellomar-web[42]: wrong password from 127.0.0.1 (1 in a row)\n");
  EXPECT_EQ(line.size() - line.find(' ', 11), std::string(" vellomar-web[42]: wrong password from 127.0.0.1 (1 in a row)\n").size());
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

}  // namespace

}  // namespace vellomar
