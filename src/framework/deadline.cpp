/*
 * Arms a clock timer that marks the shared flag as expired and then posts the cancellation to the
 * context captured when the timer was set. restart() replaces the timer, dropping the old one.
 */
#include "framework/deadline.hpp"

#include "framework/runtime.hpp"

namespace korvane::framework {

Deadline::Deadline(std::chrono::milliseconds limit)
    : limit_(limit), cancellable_(adopt(g_cancellable_new())), expired_(std::make_shared<std::atomic<bool>>(false)) {
  timer_ = start();
}

Timer Deadline::start() {
  return clock().call_after(limit_, [cancellable = cancellable_, expired = expired_, ctx = thread_default_context()] {
    expired->store(true);
    post(ctx.get(), [cancellable] { g_cancellable_cancel(cancellable.get()); });
  });
}

void Deadline::restart() {
  if (expired()) return;
  timer_ = start();
}

}  // namespace korvane::framework
