// co_await on_main_thread(fn): runs fn on the GTK main thread (where windows live) and
// resumes the coroutine on the context it was suspended on, with fn's result.
#pragma once

#include <glib.h>

#include <coroutine>
#include <optional>
#include <type_traits>

#include "framework/runtime.hpp"

namespace korvane::framework {

template <class F>
class MainThreadAwaiter {
 public:
  using R = std::invoke_result_t<F&>;
  explicit MainThreadAwaiter(F fn) : fn_(std::move(fn)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    GMainContext* ctx = g_main_context_ref_thread_default();
    post_to_main([this, h, ctx] {
      if constexpr (std::is_void_v<R>) {
        fn_();
      } else {
        result_.emplace(fn_());
      }
      post(ctx, [h] { h.resume(); });
      g_main_context_unref(ctx);
    });
  }
  R await_resume() {
    if constexpr (!std::is_void_v<R>) return std::move(*result_);
  }

 private:
  F fn_;
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result_{};
};

template <class F>
MainThreadAwaiter<F> on_main_thread(F fn) {
  return MainThreadAwaiter<F>(std::move(fn));
}

}  // namespace korvane::framework
