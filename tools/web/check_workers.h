// A few threads for the work the event loop must not do itself: checking a
// password against its Argon2id hash takes tens of milliseconds and much memory,
// and while one ran on the event loop, every screen, key and page waited. Jobs
// wait in a bounded queue; when it is full a job is refused at once, so a flood
// of sign-ins costs a refusal, not memory or time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

class CheckWorkers {
 public:
  CheckWorkers(size_t threads, size_t max_waiting);
  // Waits for the running jobs; the waiting ones are dropped.
  ~CheckWorkers();

  // Runs `job` on a worker thread; false (and nothing runs) when max_waiting
  // jobs wait already. The job hands its result back to the event loop itself.
  bool Post(std::function<void()> job);

  size_t waiting() const;

 private:
  void Work();

  const size_t max_waiting_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace web
