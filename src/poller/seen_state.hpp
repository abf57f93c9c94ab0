// The poller's memory between cycles of one user: what each rule has already seen. The poller
// keeps one for each user it has met, for the life of the process, never pruned nor reset: a
// user met for the first time starts with an empty one, and a user who signs out and in again
// announces only what their memory does not hold yet. Its lists are primed one by one: the
// homework, the timeline and the chat rooms each prime it, told nothing, at their first fetch that
// succeeded (at once for a user whose dashboard came whole, as the first after start-up does). The
// course reminder is primed by the user's first dashboard, whatever its timetable gave: a course
// about to start is no old item, so a timetable that failed at first and then shows one minutes
// ahead reminds it. A section whose request failed is no news either way: its rule is not run,
// and its part of the memory stays as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dashboard/record.hpp"

namespace korvane::poller {

struct SeenState {
  std::optional<std::string> reminded_course_start;
  std::set<std::int64_t> homework_ids;
  std::set<std::string> timeline_keys;
  std::map<std::string, std::int64_t, std::less<>> room_unread;
  // The lists fetched once already, whose news is told from then on; `next_course`: the user's
  // first dashboard has been built, and the reminder is told from then on.
  dashboard::Sections primed{};

  bool operator==(const SeenState&) const = default;
};

}  // namespace korvane::poller
