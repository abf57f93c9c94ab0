// co_await on_main_thread(fn): runs fn on the GTK main thread (where windows live) and
// resumes the coroutine on the context it was suspended on, with fn's result.
#pragma once

#include "framework/runtime.hpp"

namespace korvane::framework {

template <class F>
HopAwaiter<F, &post_to_main> on_main_thread(F fn) {
  return HopAwaiter<F, &post_to_main>(std::move(fn));
}

}  // namespace korvane::framework
