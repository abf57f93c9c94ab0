// A time limit on a run of GIO operations: a cancellable that is cancelled once the limit has
// passed on the runtime's clock. Operations given `cancellable()` then fail with
// G_IO_ERROR_CANCELLED, and `expired()` tells that apart from any other cancellation. The
// cancellable is cancelled on the context the deadline was set on (the runtime's, where the
// libsoup objects live), whichever thread the clock calls from. Dropping the deadline calls it
// off. Restarted at each sign of life, it is an idle limit instead: the time allowed between two.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "framework/clock.hpp"
#include "framework/gobj.hpp"

namespace korvane::framework {

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit);
  Deadline(Deadline&&) noexcept = default;
  Deadline& operator=(Deadline&&) noexcept = default;

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool expired() const { return expired_ && expired_->load(); }
  // Counts the whole limit again from now, unless it has already passed. Call on the context
  // the deadline was set on.
  void restart();

 private:
  Timer start();

  std::chrono::milliseconds limit_;
  gobj_ptr<GCancellable> cancellable_;
  std::shared_ptr<std::atomic<bool>> expired_;
  Timer timer_;
};

}  // namespace korvane::framework
