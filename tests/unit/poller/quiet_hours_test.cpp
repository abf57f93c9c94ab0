/*
 * Checks the quiet-hours rules. A table drives is_quiet_at with a time of day, parse_time_of_day
 * is checked against good and bad texts, and is_quiet_now is checked against the manual clock
 * shared with the poller tests, which runs in a fixed zone with summer time.
 */
#include "config/quiet_hours.hpp"

#include <gtest/gtest.h>

#include "fake_host.hpp"

namespace korvane::config {
// The quiet hours live with the preferences; the poller and the call announcement both apply them.
namespace {

using namespace std::chrono;
using poller::testing::set_local_now;


// now is the time since local midnight; quiet is the expected answer.
struct QuietCase {
  const char* start;
  const char* end;
  bool enabled;
  seconds now;
  bool quiet;
};

TEST(QuietHours, BoundariesAcrossAndWithinADay) {
  using std::chrono::hours;
  // Builds a time since midnight, so t(22, 0, 0) is 79200 seconds.
  auto t = [](int h, int m, int s) { return duration_cast<seconds>(hours(h) + minutes(m) + seconds(s)); };
  // When start is later than end the window wraps past midnight. The window includes its start and
  // excludes its end. Equal bounds give an empty window. A bound that parse_time_of_day rejects,
  // such as one with seconds, one with "h", one that is empty or 24:00, turns the rule off.
  const QuietCase cases[] = {
      // Across midnight: start included, end excluded.
      {"22:00", "07:00", true, t(21, 59, 59), false},
      {"22:00", "07:00", true, t(22, 0, 0), true},
      {"22:00", "07:00", true, t(0, 0, 0), true},
      {"22:00", "07:00", true, t(6, 59, 59), true},
      {"22:00", "07:00", true, t(7, 0, 0), false},
      {"22:00", "07:00", true, t(12, 0, 0), false},
      // Within one day.
      {"08:00", "12:00", true, t(7, 59, 59), false},
      {"08:00", "12:00", true, t(8, 0, 0), true},
      {"08:00", "12:00", true, t(11, 59, 59), true},
      {"08:00", "12:00", true, t(12, 0, 0), false},
      // Equal bounds, switched off, unparsable bounds: never quiet.
      {"12:00", "12:00", true, t(12, 0, 0), false},
      {"22:00", "07:00", false, t(23, 0, 0), false},
      {"22:00:00", "07:00", true, t(23, 0, 0), false},
      {"22h00", "07:00", true, t(23, 0, 0), false},
      {"22:00", "", true, t(23, 0, 0), false},
      {"24:00", "07:00", true, t(1, 0, 0), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_quiet_at(QuietHours{c.enabled, c.start, c.end}, c.now), c.quiet)
        << c.start << "-" << c.end << " enabled=" << c.enabled << " at " << c.now.count() << "s";
  }
}

TEST(QuietHours, ParsesHoursAndMinutesOnly) {
  EXPECT_EQ(parse_time_of_day("07:30"), minutes(7 * 60 + 30));
  EXPECT_EQ(parse_time_of_day("7:05"), minutes(7 * 60 + 5));
  EXPECT_EQ(parse_time_of_day("23:59"), minutes(23 * 60 + 59));
  // Only one or two hour digits from 0 to 23, a colon, and exactly two minute digits from 00 to 59
  // are accepted, with no surrounding spaces.
  for (const char* bad : {"", "7", "07:", ":30", "07:60", "24:00", "07:30 ", " 07:30", "123:00", "07-30"})
    EXPECT_FALSE(parse_time_of_day(bad)) << bad;
}

TEST(QuietHours, NowIsTheLocalWallClockOfTheRuntimeClock) {
  auto night = QuietHours{true, "22:00", "07:00"};
  // One millisecond short of 22:00 is still outside the window, so the fraction of a second never
  // rounds the time up to the start.
  set_local_now("2025-03-10T21:59:59", milliseconds(999));
  EXPECT_FALSE(is_quiet_now(night));
  set_local_now("2025-03-10T22:00:00");
  EXPECT_TRUE(is_quiet_now(night));
  // Summer time in this zone: the wall clock, not UTC, decides.
  set_local_now("2025-07-01T06:59:59", milliseconds(500));
  EXPECT_TRUE(is_quiet_now(night));
  set_local_now("2025-07-01T07:00:00");
  // 07:00 local is 05:00 UTC, which would fall inside the 22:00–07:00 window; expecting false
  // shows that the offset is applied.
  EXPECT_FALSE(is_quiet_now(night));
}

}  // namespace
}  // namespace korvane::config
