// The asynchronous runtime: one thread with its own GMainContext on which every
// coroutine (Task), libsoup session and timer runs, plus a small worker pool for
// blocking calls (keyring, settings files). Crossing threads is always explicit:
// post_to_main, spawn, blocking.
//
// With g++ 12, never build a temporary inside a co_await expression (a lambda with
// owning captures, an argument object, a braced aggregate): the compiler destroys it
// twice. Name it first and co_await the named task or awaiter.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "framework/clock.hpp"
#include "framework/gobj.hpp"
#include "framework/task.hpp"

namespace korvane::framework {

// Queues fn on ctx; never runs it inline, even when called from ctx's own thread.
void post(GMainContext* ctx, std::function<void()> fn);
// Queues fn on the GTK main thread (the default main context).
void post_to_main(std::function<void()> fn);

class Runtime {
 public:
  // The process-wide runtime, started on first use; it lives until the process ends.
  static Runtime& get();

  GMainContext* context() const { return context_; }
  bool on_runtime_thread() const;

  // Starts a detached task on the runtime thread; nothing keeps it.
  void spawn(Task<void> task);
  // Runs job on a worker thread.
  void run_on_worker(std::function<void()> job);

  // Runs task on the runtime and waits for its result; only for threads other
  // than the runtime's own (start-up code, tests).
  template <class T>
  T block_on(Task<T> task);

  Clock& clock() const { return *clock_; }
  // Replaces the clock (tests); call before any task uses it.
  void set_clock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }

 private:
  Runtime();
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GThread* thread_ = nullptr;
  GThreadPool* pool_ = nullptr;
  std::shared_ptr<Clock> clock_;
};

// A lane of blocking work: its jobs run on a worker one at a time, in the order they were
// queued, so that a job queued after another sees that one's effects.
class SerialWorker {
 public:
  SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  void run(std::function<void()> job);

 private:
  GThreadPool* pool_ = nullptr;
};

inline void spawn(Task<void> task) { Runtime::get().spawn(std::move(task)); }
inline Clock& clock() { return Runtime::get().clock(); }
inline Task<void> sleep_for(std::chrono::milliseconds d) { return clock().sleep_for(d); }

// The awaiter behind blocking(), blocking_on() and on_main_thread(): runs fn on the lane
// when one is given, else wherever Dispatch sends it, and resumes the coroutine on the
// context it was suspended on, with fn's result or its exception.
template <class F, void (*Dispatch)(std::function<void()>)>
class HopAwaiter {
 public:
  using R = std::invoke_result_t<F&>;
  explicit HopAwaiter(F fn, SerialWorker* lane = nullptr) : fn_(std::move(fn)), lane_(lane) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto job = [this, h, ctx = thread_default_context()] {
      try {
        if constexpr (std::is_void_v<R>) {
          fn_();
        } else {
          result_.emplace(fn_());
        }
      } catch (...) {
        error_ = std::current_exception();
      }
      post(ctx.get(), [h] { h.resume(); });
    };
    if (lane_) {
      lane_->run(std::move(job));
    } else {
      Dispatch(std::move(job));
    }
  }
  R await_resume() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<R>) return std::move(*result_);
  }

 private:
  F fn_;
  SerialWorker* lane_;
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result_{};
  std::exception_ptr error_;
};

inline void run_on_worker(std::function<void()> fn) { Runtime::get().run_on_worker(std::move(fn)); }

// co_await blocking(fn): runs fn on a worker.
template <class F>
HopAwaiter<F, &run_on_worker> blocking(F fn) {
  return HopAwaiter<F, &run_on_worker>(std::move(fn));
}

// co_await blocking_on(lane, fn): the same, with fn queued behind the lane's earlier jobs.
template <class F>
HopAwaiter<F, &run_on_worker> blocking_on(SerialWorker& lane, F fn) {
  return HopAwaiter<F, &run_on_worker>(std::move(fn), &lane);
}

// co_await async_call([&](GAsyncReadyCallback cb, gpointer data) { foo_async(..., cb, data); })
// resumes with the GAsyncResult to pass to foo_finish. The callback arrives on the
// thread-default context of the calling thread (the runtime, for every libsoup call).
template <class Start>
class AsyncCallAwaiter {
 public:
  explicit AsyncCallAwaiter(Start start) : start_(std::move(start)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    start_(&AsyncCallAwaiter::done, this);
  }
  gobj_ptr<GAsyncResult> await_resume() { return std::move(result_); }

 private:
  static void done(GObject*, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<AsyncCallAwaiter*>(data);
    self->result_ = gobj_ptr<GAsyncResult>::ref(res);
    self->handle_.resume();
  }
  Start start_;
  std::coroutine_handle<> handle_;
  gobj_ptr<GAsyncResult> result_;
};

template <class Start>
AsyncCallAwaiter<Start> async_call(Start start) {
  return AsyncCallAwaiter<Start>(std::move(start));
}

template <class T>
T Runtime::block_on(Task<T> task) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  auto wrapper = [&]() -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        result.emplace(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  };
  spawn(wrapper());
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace korvane::framework
