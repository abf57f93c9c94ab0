// The poller's memory between cycles of one user: what each rule has already seen. The poller
// keeps one for each user it has met, for the life of the process, never pruned nor reset: a
// user met for the first time starts with an empty one (their first dashboard primes it, as the
// first after start-up does), and a user who signs out and in again announces only what their
// memory does not hold yet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace korvane::poller {

struct SeenState {
  std::optional<std::string> reminded_course_start;
  std::set<std::int64_t> homework_ids;
  std::set<std::string> timeline_keys;
  std::map<std::string, std::int64_t, std::less<>> room_unread;
  bool primed = false;

  bool operator==(const SeenState&) const = default;
};

}  // namespace korvane::poller
