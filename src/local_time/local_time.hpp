// Local wall-clock times as the platform writes them: no zone, no offset, whole seconds.
// The dashboard requests write them; the course reminder and the quiet hours read them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::local_time {

using TimePoint = std::chrono::system_clock::time_point;

// A wall-clock reading in the system's time zone, kept as a "local" value so that adding
// days moves the calendar, not the instant (a DST change in between shifts nothing).
using LocalTime = std::chrono::local_time<std::chrono::seconds>;
using LocalDays = std::chrono::local_days;

// `t` on the system's local clock, fractions dropped.
LocalTime to_local(TimePoint t);

// "%Y-%m-%dT%H:%M:%S" and "%Y-%m-%d".
std::string format_date_time(LocalTime t);
std::string format_date(LocalDays d);

// "%Y-%m-%dT%H:%M:%S" read back as a local time and turned into an instant; nothing when
// the text is not exactly that pattern or names no valid date.
std::optional<TimePoint> parse_local_date_time(std::string_view text);

}  // namespace korvane::local_time
