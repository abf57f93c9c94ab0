// The poller's memory between cycles of one user: what each rule has already seen. The poller
// keeps one for each user it has met, for the life of the process, never pruned nor reset: a
// user met for the first time starts with an empty one, and a user who signs out and in again
// announces only what their memory does not hold yet. It is primed section by section: each
// section of the dashboard primes it, told nothing, at its first fetch that succeeded (at once
// for a user whose dashboard came whole, as the first after start-up does); a section whose
// request failed shows empty and is no news, so it leaves its part of the memory as it was.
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
  // The sections fetched once already: their news is told from then on.
  dashboard::Sections primed{};

  bool operator==(const SeenState&) const = default;
};

}  // namespace korvane::poller
