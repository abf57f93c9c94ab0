/*
 * Turns system-clock instants into zone-less local readings in whole seconds, writes them as
 * ISO-like text and parses that text back. Formatting works on the local calendar value, and
 * parsing asks the C library's mktime to place the reading in the system zone.
 */
#include "local_time/local_time.hpp"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

namespace korvane::local_time {

using namespace std::chrono;

namespace {

// Reads `width` decimal digits; nothing for anything else.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width) {
  // A field that would run past the text gives nothing, so a short string fails here and not in
  // the loop.
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

LocalTime to_local(TimePoint t) {
  std::time_t seconds = system_clock::to_time_t(time_point_cast<std::chrono::seconds>(t));
  // to_time_t may round; floor keeps "now" from running ahead of the clock.
  if (system_clock::from_time_t(seconds) > t) --seconds;
  std::tm tm{};
  // The tm counts years from 1900 and months from 0, hence the +1900 and +1 below.
  localtime_r(&seconds, &tm);
  LocalDays date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                 day{static_cast<unsigned>(tm.tm_mday)}};
  return date + hours{tm.tm_hour} + minutes{tm.tm_min} + std::chrono::seconds{tm.tm_sec};
}

std::string format_date_time(LocalTime t) {
  // Flooring to days leaves the time of day as the remainder, so 14:05:09 gives hours 14, minutes
  // 5, seconds 9.
  LocalDays d = floor<days>(t);
  year_month_day ymd{d};
  hh_mm_ss hms{t - d};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::string format_date(LocalDays d) {
  year_month_day ymd{d};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::optional<TimePoint> parse_local_date_time(std::string_view text) {
  // Exactly 19 characters with separators at 4, 7, 10, 13 and 16; any offset or fraction fails
  // here.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ymd.ok() rejects days such as the 30th of February, and a second of 60 is let through for
  // mktime to normalise.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = *y - 1900;
  tm.tm_mon = *mo - 1;
  tm.tm_mday = *d;
  tm.tm_hour = *h;
  tm.tm_min = *mi;
  tm.tm_sec = *s;
  tm.tm_isdst = -1;  // let the zone say whether summer time applies at that moment
  std::time_t seconds = mktime(&tm);
  // mktime also answers -1 for one second before the epoch; a normalised tm on the 31st of 1969
  // marks that case as a real result.
  if (seconds == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mday == 31)) return std::nullopt;
  return system_clock::from_time_t(seconds);
}

}  // namespace korvane::local_time
