#include "poller/cycle.hpp"

#include <algorithm>
#include <limits>
#include <utility>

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
  auto built = co_await std::move(building);
  if (!built) co_return;

  // Read again: the build may have taken a while, and a switch changed meanwhile counts.
  auto reading = host_.preferences();
  auto current = co_await std::move(reading);
  // A sign-out or another sign-in during the build or that read: the dashboard is of a session
  // that no longer stands, and nothing of it is announced or remembered.
  if (host_.session() != session) co_return;
  // From here to the event, no await: the session cannot change under the rules.
  config::UserPreferences rules_prefs = current ? *current : config::UserPreferences{};
  bool quiet = config::is_quiet_now(rules_prefs.quiet_hours);
  // The user's own memory (seen_state.hpp). A failed section (empty here) is left out, its rule not
  // run: it neither primes nor changes what was seen, so that its items are not told as new when it
  // comes back. The lists are primed, told nothing, at their first fetch that succeeded; the course
  // reminder at the user's first dashboard, whatever its timetable gave: a course minutes ahead is
  // no old item, and a timetable that failed until then must not keep it quiet.
  SeenState& seen = seen_[session.user];
  const dashboard::Dashboard& dashboard = *built;
  auto section = [&](auto rule, const auto& items, bool failed, bool& primed) {
    if (failed) return;
    rule(host_, items, seen, rules_prefs, quiet, !primed);
    primed = true;
  };
  section(notify_homework, dashboard.homework, dashboard.failed.homework, seen.primed.homework);
  section(notify_timeline, dashboard.notifications, dashboard.failed.notifications, seen.primed.notifications);
  // The reminder's first cycle is the user's first dashboard, whether its timetable came or not.
  bool first_dashboard = !std::exchange(seen.primed.next_course, true);
  if (!dashboard.failed.next_course)
    notify_next_course(host_, dashboard.next_course, seen, rules_prefs, quiet, first_dashboard);
  section(notify_chat, dashboard.chat_rooms, dashboard.failed.chat_rooms, seen.primed.chat_rooms);

  // The page is shown which sections failed, and keeps what it showed of them.
  events::emit(host_, events::dashboard_updated, dashboard);
}

framework::Task<void> Poller::run() {
  for (;;) {
    std::chrono::milliseconds pause = co_await cycle();
    co_await framework::sleep_for(pause);
  }
}

}  // namespace korvane::poller
