/*
 * Turns a clock's pauses and timed calls into work that runs later. RealClock builds each from a
 * GLib timeout source attached to the calling thread's default context, so the coroutine resumes
 * or the call runs on that thread's loop. ManualClock keeps waiting coroutines and calls in
 * deadline-ordered maps under one mutex, and releases them only inside advance(). advance() takes
 * them one at a time, setting the virtual time to each deadline before it is run.
 */
#include "framework/clock.hpp"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "framework/gobj.hpp"

namespace korvane::framework {

namespace {

struct TimeoutAwaiter {
  std::chrono::milliseconds delay;
  // A zero or negative delay never suspends, so the cast below only ever sees a positive count.
  bool await_ready() const noexcept { return delay.count() <= 0; }
  void await_suspend(std::coroutine_handle<> h) {
    gsource_ptr source(g_timeout_source_new(static_cast<guint>(delay.count())));
    // The callback frees this copy before resuming, since nothing else owns it.
    auto* handle = new std::coroutine_handle<>(h);
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
          auto* hp = static_cast<std::coroutine_handle<>*>(data);
          auto h = *hp;
          delete hp;
          h.resume();
          return G_SOURCE_REMOVE;
        },
        handle, nullptr);
    // The context holds its own reference once the source is attached, so the local one can go.
    g_source_attach(source.get(), thread_default_context().get());
  }
  void await_resume() const noexcept {}
};

}  // namespace

Task<void> RealClock::sleep_for(std::chrono::milliseconds d) { co_await TimeoutAwaiter{d}; }

Timer RealClock::call_after(std::chrono::milliseconds d, std::function<void()> fn) {
  // Negative delays are clamped to 0 before the unsigned cast.
  GSource* source = g_timeout_source_new(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, d.count())));
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, thread_default_context().get());
  // The timer keeps the reference from g_timeout_source_new, so the pointer stays valid for
  // g_source_destroy even after the call has run.
  return Timer([source] {
    g_source_destroy(source);
    g_source_unref(source);
  });
}

ManualClock::time_point ManualClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::set(time_point t) {
  std::lock_guard lock(mutex_);
  now_ = t;
}

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

struct ManualClock::Sleep {
  ManualClock* clock;
  time_point deadline;
  // Even a zero delay suspends: advance(0ms) sets the target to now_, which equals this deadline,
  // so the coroutine is resumed there.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    std::lock_guard lock(clock->mutex_);
    clock->sleepers_.emplace(deadline, h);
  }
  void await_resume() const noexcept {}
};

Task<void> ManualClock::sleep_for(std::chrono::milliseconds d) {
  time_point deadline;
  {
    std::lock_guard lock(mutex_);
    deadline = now_ + d;
  }
  co_await Sleep{this, deadline};
}

Timer ManualClock::call_after(std::chrono::milliseconds d, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  // The sequence number keeps two timers with the same deadline apart, and they fire in the order
  // they were set.
  const auto key = std::make_pair(now_ + d, next_timer_++);
  timers_.emplace(key, std::move(fn));
  return Timer([this, key] {
    // Declared before the lock, so the dropped function's captures are destroyed after the mutex
    // is released.
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    if (auto it = timers_.find(key); it != timers_.end()) {
      dropped = std::move(it->second);
      timers_.erase(it);
    }
  });
}

void ManualClock::advance(std::chrono::milliseconds d) {
  time_point target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + d;
  }
  // Wake sleepers and make timers' calls one at a time: a woken coroutine may go back to
  // sleep with a deadline that still falls inside this advance.
  for (;;) {
    std::coroutine_handle<> h;
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      auto sleeper = sleepers_.begin();
      auto timer = timers_.begin();
      const bool sleeper_due = sleeper != sleepers_.end() && sleeper->first <= target;
      const bool timer_due = timer != timers_.end() && timer->first.first <= target;
      if (!sleeper_due && !timer_due) break;
      // On equal deadlines the sleeper goes first. After advance(100ms) with a sleeper and a timer
      // both at +30ms, the sleeper resumes, then the timer runs, then the time ends at +100ms.
      if (sleeper_due && (!timer_due || sleeper->first <= timer->first.first)) {
        now_ = sleeper->first;
        h = sleeper->second;
        sleepers_.erase(sleeper);
      } else {
        now_ = timer->first.first;
        call = std::move(timer->second);
        timers_.erase(timer);
      }
    }
    // Both run outside the lock because they may call sleep_for or call_after, which take the
    // mutex.
    if (h) h.resume();
    if (call) call();
  }
  std::lock_guard lock(mutex_);
  now_ = target;
}

}  // namespace korvane::framework
