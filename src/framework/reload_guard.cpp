#include "framework/reload_guard.hpp"

namespace korvane::framework {

bool ReloadGuard::may_reload(time_point now) {
  // A clock set back counts as no time passed: the ends before stay recent.
  while (!ends_.empty() && ends_.front() <= now - kSpan) ends_.pop_front();
  ends_.push_back(now);
  return ends_.size() <= kMostEnds;
}

}  // namespace korvane::framework
