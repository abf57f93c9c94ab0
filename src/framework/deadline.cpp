#include "framework/deadline.hpp"

#include "framework/runtime.hpp"

namespace korvane::framework {

Deadline::Deadline(std::chrono::milliseconds limit)
    : cancellable_(adopt(g_cancellable_new())), expired_(std::make_shared<std::atomic<bool>>(false)) {
  timer_ = clock().call_after(limit, [cancellable = cancellable_, expired = expired_,
                                      ctx = thread_default_context()] {
    expired->store(true);
    post(ctx.get(), [cancellable] { g_cancellable_cancel(cancellable.get()); });
  });
}

}  // namespace korvane::framework
