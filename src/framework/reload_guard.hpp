// Whether a page whose web process has ended is loaded again. A page that brings its process
// down at every load would otherwise end and load in a loop: past a few ends within a short
// span the page stays down, until the user asks for it and the ends are cleared.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace korvane::framework {

class ReloadGuard {
 public:
  using time_point = std::chrono::system_clock::time_point;
  static constexpr std::size_t kMostEnds = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // Records an end at `now`; true when it is one of at most kMostEnds within kSpan, counting
  // back from `now`, so that the page may be loaded again.
  bool may_reload(time_point now);
  // The ends recorded within kSpan of the last one, that one included.
  std::size_t recent_ends() const { return ends_.size(); }
  // Forgets the ends recorded: the next one counts as the first.
  void clear() { ends_.clear(); }

 private:
  std::deque<time_point> ends_;
};

}  // namespace korvane::framework
