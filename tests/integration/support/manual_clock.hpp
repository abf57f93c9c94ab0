// The runtime on a manual clock, for a whole test binary: the clock is the process's, set on first use, before any
// task runs, and never given back.
#pragma once

#include <chrono>
#include <memory>

#include "framework/clock.hpp"
#include "framework/runtime.hpp"

namespace korvane::testing {

inline framework::ManualClock& manual_clock() {
  static std::shared_ptr<framework::ManualClock> clock = [] {
    auto c = std::make_shared<framework::ManualClock>(std::chrono::system_clock::now());
    framework::Runtime::get().set_clock(c);
    return c;
  }();
  return *clock;
}

}  // namespace korvane::testing
