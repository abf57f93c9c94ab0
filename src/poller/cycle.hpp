// The poller's loop: read the preferences, build the dashboard while someone is signed in,
// run the four rules, send the dashboard to the page, pause, again. The first cycle runs at
// once. The pause never waits on the build: a build that outlasts its cycle (each request of it
// gives up after a minute of silence) is announced when it ends, and the cycles that come due
// meanwhile start no other, so two builds never run side by side and the rules never overlap.
// A cycle whose session has ended or been replaced by the time its build is done announces
// nothing (no event, no notification) and leaves what the poller has seen as it was. What the
// poller has seen is each user's own (seen_state.hpp): one user's memory never decides what
// another is told. Its lists are primed each at its first fetch that succeeded, the course
// reminder at the user's first dashboard.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>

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

  // One cycle, without its pause; answers how long to pause after it. The build it starts
  // may still be out when it answers.
  framework::Task<std::chrono::milliseconds> cycle();
  // Cycles and pauses on the runtime clock, for as long as the process lives.
  framework::Task<void> run();

  // What the poller has seen of `user`: empty for a user it has not met yet.
  SeenState seen(const session::Account& user) const;
  // Whether a build is out: once it is not, nothing of an earlier cycle touches the poller or its
  // host any more. May be asked from any thread.
  bool building() const { return building_; }

 private:
  // The build, then the rules and the event for its dashboard, when the session signed in
  // is still `session` (Host::session) once the build and the preferences' second read are done.
  framework::Task<void> build_and_announce(SignedIn session);

  Host& host_;
  std::map<session::Account, SeenState> seen_;
  std::atomic<bool> building_ = false;
};

}  // namespace korvane::poller
