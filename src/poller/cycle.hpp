// The poller's loop: read the preferences, build the dashboard while someone is signed in,
// run the four rules, send the dashboard to the page, pause, again. The first cycle runs at
// once; cycles never overlap.
#pragma once

#include <chrono>
#include <cstdint>

#include "framework/task.hpp"
#include "poller/host.hpp"
#include "poller/seen_state.hpp"

namespace korvane::poller {

// The pause after a cycle: `poll_interval_secs`, at least 30 seconds.
std::chrono::milliseconds poll_interval(std::uint64_t poll_interval_secs);
// The pause when the preferences cannot be read.
inline constexpr std::chrono::milliseconds kUnreadableInterval = std::chrono::seconds(120);

class Poller {
 public:
  explicit Poller(Host& host) : host_(host) {}

  // One cycle, without its pause; answers how long to pause after it.
  framework::Task<std::chrono::milliseconds> cycle();
  // Cycles and pauses on the runtime clock, for as long as the process lives.
  framework::Task<void> run();

  const SeenState& seen() const { return seen_; }

 private:
  Host& host_;
  SeenState seen_;
};

}  // namespace korvane::poller
