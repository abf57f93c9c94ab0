/*
 * Checks that parse_local_date_time reads a local wall-clock text in a fixed POSIX zone and that
 * format_date_time writes it back, and lists malformed texts it must reject.
 */
#include "local_time/local_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace korvane::local_time {
namespace {

using namespace std::chrono;

TEST(LocalTime, WrittenAndReadBack) {
  // March 10 falls before the last Sunday of March, so this zone is at UTC+1 here: 08:15:30 local
  // is 07:15:30 UTC.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  auto t = parse_local_date_time("2025-03-10T08:15:30");
  ASSERT_TRUE(t);
  // The added 999 ms still formats as the same second, so the formatting truncates to whole
  // seconds.
  EXPECT_EQ(format_date_time(to_local(*t + milliseconds(999))), "2025-03-10T08:15:30");
  EXPECT_EQ(*t, sys_days{year{2025} / 3 / 10} + hours{7} + minutes{15} + seconds{30});
  // These are rejected: a space separator, missing seconds, an impossible day, hour 24, a zone
  // suffix, and empty text.
  for (const char* bad : {"2025-03-10 08:15:30", "2025-03-10T08:15", "2025-02-30T08:00:00", "2025-03-10T24:00:00",
                          "2025-03-10T08:15:30Z", ""})
    EXPECT_FALSE(parse_local_date_time(bad)) << bad;
}

}  // namespace
}  // namespace korvane::local_time
