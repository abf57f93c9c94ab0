#include "config/quiet_hours.hpp"

#include <cctype>

#include "framework/runtime.hpp"
#include "local_time/local_time.hpp"

namespace korvane::config {

using namespace std::chrono;

namespace {

// One or two decimal digits from `at`; advances `at` past them.
std::optional<int> number(std::string_view text, std::size_t& at) {
  std::size_t begin = at;
  int value = 0;
  while (at < text.size() && at - begin < 2 && std::isdigit(static_cast<unsigned char>(text[at])))
    value = value * 10 + (text[at++] - '0');
  if (at == begin) return std::nullopt;
  return value;
}

}  // namespace

std::optional<minutes> parse_time_of_day(std::string_view text) {
  // Hours, a colon, minutes and nothing else: "22:00:00" or "22h00" are not times of day here.
  std::size_t at = 0;
  auto h = number(text, at);
  if (!h || at >= text.size() || text[at] != ':') return std::nullopt;
  ++at;
  auto m = number(text, at);
  if (!m || at != text.size() || *h > 23 || *m > 59) return std::nullopt;
  return hours{*h} + minutes{*m};
}

bool is_quiet_at(const QuietHours& quiet, seconds time_of_day) {
  if (!quiet.enabled) return false;
  auto start = parse_time_of_day(quiet.start);
  auto end = parse_time_of_day(quiet.end);
  if (!start || !end) return false;
  if (*start <= *end) return *start <= time_of_day && time_of_day < *end;
  return time_of_day >= *start || time_of_day < *end;
}

bool is_quiet_now(const QuietHours& quiet) {
  // Bounds are whole minutes, so dropping the fraction of the current second changes no answer.
  local_time::LocalTime now = local_time::to_local(framework::clock().now());
  return is_quiet_at(quiet, now - floor<days>(now));
}

}  // namespace korvane::config
