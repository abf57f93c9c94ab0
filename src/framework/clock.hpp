// The runtime's one seam for time: what "now" is and how a coroutine pauses.
// Tests swap in ManualClock so that minutes of pauses pass in microseconds.
#pragma once

#include <chrono>
#include <coroutine>
#include <map>
#include <mutex>

#include "framework/task.hpp"

namespace korvane::framework {

class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual Task<void> sleep_for(std::chrono::milliseconds d) = 0;
};

// Wall-clock time; pauses are GLib timeouts on the calling thread's context.
class RealClock final : public Clock {
 public:
  time_point now() override { return std::chrono::system_clock::now(); }
  Task<void> sleep_for(std::chrono::milliseconds d) override;
};

// Virtual time that moves only when advance() is called. A sleeping coroutine is
// resumed, inside advance(), on the thread that calls it, in deadline order.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start) : now_(start) {}
  time_point now() override;
  Task<void> sleep_for(std::chrono::milliseconds d) override;
  void advance(std::chrono::milliseconds d);
  // Sets the time without resuming anything (for positioning a test).
  void set(time_point t);
  std::size_t sleepers() const;

 private:
  struct Sleep;
  mutable std::mutex mutex_;
  time_point now_;
  std::multimap<time_point, std::coroutine_handle<>> sleepers_;
};

}  // namespace korvane::framework
