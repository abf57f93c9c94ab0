#include "poller/cycle.hpp"

#include <algorithm>
#include <limits>

#include "config/quiet_hours.hpp"
#include "events/catalogue.hpp"
#include "framework/runtime.hpp"
#include "poller/rules.hpp"

namespace korvane::poller {

std::chrono::milliseconds poll_interval(std::uint64_t poll_interval_secs) {
  // Anything up to 30 gives 30; the upper clamp only keeps the milliseconds from overflowing.
  constexpr std::uint64_t kLongest = std::numeric_limits<std::int64_t>::max() / 1000;
  std::uint64_t secs = std::clamp<std::uint64_t>(poll_interval_secs, 30, kLongest);
  return std::chrono::seconds(static_cast<std::int64_t>(secs));
}

framework::Task<std::chrono::milliseconds> Poller::cycle() {
  auto prefs = co_await host_.preferences();
  std::chrono::milliseconds pause = prefs ? poll_interval(prefs->poll_interval_secs) : kUnreadableInterval;
  auto session = host_.session();
  if (!session) co_return pause;
  // A build still out from an earlier cycle (a platform slow to answer) finishes on its own:
  // this cycle neither waits for it nor starts a second one beside it.
  if (building_) co_return pause;
  building_ = true;
  // Runs here up to its first wait; when the build is done at once, so is the whole cycle.
  build_and_announce(std::move(*session)).detach().resume();
  co_return pause;
}

SeenState Poller::seen(const session::Account& user) const {
  auto found = seen_.find(user);
  return found == seen_.end() ? SeenState{} : found->second;
}

framework::Task<void> Poller::build_and_announce(SignedIn session) {
  // The last of the build's locals to go: once it has, the build no longer touches the poller.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{building_};
  auto building = host_.build_dashboard();
  auto dashboard = co_await std::move(building);
  if (!dashboard) co_return;

  // Read again: the build may have taken a while, and a switch changed meanwhile counts.
  auto reading = host_.preferences();
  auto current = co_await std::move(reading);
  // A sign-out or another sign-in during the build or that read: the dashboard is of a session
  // that no longer stands, and nothing of it is announced or remembered.
  if (host_.session() != session) co_return;
  // From here to the event, no await: the session cannot change under the rules.
  config::UserPreferences rules_prefs = current ? *current : config::UserPreferences{};
  bool quiet = config::is_quiet_now(rules_prefs.quiet_hours);
  // The user's own memory: a user met for the first time is primed by this dashboard, told nothing.
  SeenState& seen = seen_[session.user];
  bool first = !seen.primed;
  seen.primed = true;

  notify_homework(host_, dashboard->homework, seen, rules_prefs, quiet, first);
  notify_timeline(host_, dashboard->notifications, seen, rules_prefs, quiet, first);
  notify_next_course(host_, dashboard->next_course, seen, rules_prefs, quiet, first);
  notify_chat(host_, dashboard->chat_rooms, seen, rules_prefs, quiet, first);

  events::emit(host_, events::dashboard_updated, *dashboard);
}

framework::Task<void> Poller::run() {
  for (;;) {
    std::chrono::milliseconds pause = co_await cycle();
    co_await framework::sleep_for(pause);
  }
}

}  // namespace korvane::poller
