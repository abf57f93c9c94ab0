// The poller's memory between cycles: what each rule has already seen. It starts empty
// with the task and is never pruned nor reset, so a sign-out followed by a sign-in
// announces only what the memory does not hold yet.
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
