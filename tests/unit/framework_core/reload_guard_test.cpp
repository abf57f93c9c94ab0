#include "framework/reload_guard.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::framework {
namespace {

using std::chrono::seconds;
using Ends = std::vector<std::pair<int, bool>>;  // seconds since the start, may the page load again

// Each row: the ends of one window's page, at their times, and the guard's answer to each.
TEST(ReloadGuard, ThreeEndsWithinAMinuteAreReloadedAndTheFourthIsNot) {
  const std::vector<std::pair<const char*, Ends>> rows{
      {"a fourth end within the minute", {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}}},
      {"the span counts back from each end", {{0, true}, {30, true}, {59, true}, {60, true}, {61, false}}},
      {"ends a minute apart never stop it", {{0, true}, {60, true}, {120, true}, {180, true}, {240, true}}},
      {"a quiet minute after a stop starts afresh", {{0, true}, {1, true}, {2, true}, {3, false}, {64, true}}},
      {"a clock set back keeps the ends before", {{100, true}, {101, true}, {50, true}, {51, false}}},
  };
  const auto start = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
  for (const auto& [name, ends] : rows) {
    ReloadGuard guard;
    for (const auto& [at, expected] : ends)
      EXPECT_EQ(guard.may_reload(start + seconds(at)), expected) << name << ", the end at " << at << " s";
  }
}

}  // namespace
}  // namespace korvane::framework
