#include "framework/clock.hpp"

#include <glib.h>

#include <vector>

#include "framework/gobj.hpp"

namespace korvane::framework {

namespace {

struct TimeoutAwaiter {
  std::chrono::milliseconds delay;
  bool await_ready() const noexcept { return delay.count() <= 0; }
  void await_suspend(std::coroutine_handle<> h) {
    gsource_ptr source(g_timeout_source_new(static_cast<guint>(delay.count())));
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
    g_source_attach(source.get(), thread_default_context().get());
  }
  void await_resume() const noexcept {}
};

}  // namespace

Task<void> RealClock::sleep_for(std::chrono::milliseconds d) { co_await TimeoutAwaiter{d}; }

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

void ManualClock::advance(std::chrono::milliseconds d) {
  time_point target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + d;
  }
  // Wake sleepers one at a time: a woken coroutine may go back to sleep with a
  // deadline that still falls inside this advance.
  for (;;) {
    std::coroutine_handle<> h;
    {
      std::lock_guard lock(mutex_);
      auto it = sleepers_.begin();
      if (it == sleepers_.end() || it->first > target) break;
      now_ = it->first;
      h = it->second;
      sleepers_.erase(it);
    }
    h.resume();
  }
  std::lock_guard lock(mutex_);
  now_ = target;
}

}  // namespace korvane::framework
