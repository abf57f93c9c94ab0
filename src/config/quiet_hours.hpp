// Quiet hours: when desktop notifications stay silent. Shared by the poller and the
// incoming-call announcement.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "config/preferences.hpp"

namespace korvane::config {

// "%H:%M" (hours 0-23, minutes 0-59, one or two digits each, nothing around them) as minutes after midnight.
std::optional<std::chrono::minutes> parse_time_of_day(std::string_view text);

// The test itself, for a local time of day: start <= now < end, or, when the period spans
// midnight, now >= start or now < end. Disabled hours, equal bounds and bounds that do not
// parse are never quiet.
bool is_quiet_at(const QuietHours& quiet, std::chrono::seconds time_of_day);

// The same test at the runtime clock's current local time.
bool is_quiet_now(const QuietHours& quiet);

}  // namespace korvane::config
