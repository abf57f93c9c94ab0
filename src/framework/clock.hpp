// The runtime's one seam for time: what "now" is and how a coroutine pauses.
// Tests swap in ManualClock so that minutes of pauses pass in microseconds.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "framework/task.hpp"

namespace korvane::framework {

// A call waiting on a clock. Dropping it calls the call off, unless it has already run.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::function<void()> call_off) : call_off_(std::move(call_off)) {}
  Timer(Timer&& other) noexcept : call_off_(std::exchange(other.call_off_, {})) {}
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      reset();
      call_off_ = std::exchange(other.call_off_, {});
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { reset(); }

 private:
  void reset() {
    if (auto fn = std::exchange(call_off_, {})) fn();
  }
  std::function<void()> call_off_;
};

class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual Task<void> sleep_for(std::chrono::milliseconds d) = 0;
  // Calls fn once d has passed, unless the timer is dropped first: a limit on something
  // that usually ends much sooner, which a sleep would outlive.
  virtual Timer call_after(std::chrono::milliseconds d, std::function<void()> fn) = 0;
};

// Wall-clock time; pauses and timers are GLib timeouts on the calling thread's context.
class RealClock final : public Clock {
 public:
  time_point now() override { return std::chrono::system_clock::now(); }
  Task<void> sleep_for(std::chrono::milliseconds d) override;
  Timer call_after(std::chrono::milliseconds d, std::function<void()> fn) override;
};

// Virtual time that moves only when advance() is called. A sleeping coroutine is
// resumed, and a timer's call made, inside advance(), on the thread that calls it, in
// deadline order.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start) : now_(start) {}
  time_point now() override;
  Task<void> sleep_for(std::chrono::milliseconds d) override;
  Timer call_after(std::chrono::milliseconds d, std::function<void()> fn) override;
  void advance(std::chrono::milliseconds d);
  // Sets the time without resuming anything (for positioning a test).
  void set(time_point t);
  std::size_t sleepers() const;

 private:
  struct Sleep;
  mutable std::mutex mutex_;
  time_point now_;
  std::multimap<time_point, std::coroutine_handle<>> sleepers_;
  // Keyed by deadline, then by the order they were set.
  std::map<std::pair<time_point, std::uint64_t>, std::function<void()>> timers_;
  std::uint64_t next_timer_ = 0;
};

}  // namespace korvane::framework
