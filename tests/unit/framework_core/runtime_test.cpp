/*
 * Exercises the coroutine runtime and a hand-driven clock. blocking() runs its callable on a
 * thread other than the runtime's and resumes the awaiting task on the runtime thread with the
 * result, or with the thrown exception, which block_on passes on to the test. ManualClock wakes
 * sleepers and runs timers only when advance moves its time onto or past their deadlines, in
 * deadline order, so wake sequences can be checked exactly.
 */
#include "framework/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane::framework {
namespace {

Task<int> add_on_worker(int a, int b) {
  std::thread::id runtime = std::this_thread::get_id();
  int sum = co_await blocking([=] {
    EXPECT_NE(std::this_thread::get_id(), runtime);
    return a + b;
  });
  // Back on the runtime thread after the blocking call.
  EXPECT_TRUE(Runtime::get().on_runtime_thread());
  co_return sum;
}

TEST(Runtime, BlockingRunsOnAWorkerAndResumesOnTheRuntime) {
  EXPECT_EQ(Runtime::get().block_on(add_on_worker(2, 3)), 5);
}

Task<void> fails() {
  co_await blocking([] { throw std::runtime_error("boom"); });
}

TEST(Runtime, ExceptionsReachTheAwaiter) {
  EXPECT_THROW(Runtime::get().block_on(fails()), std::runtime_error);
}

TEST(ManualClock, SleepersWakeInDeadlineOrderOnlyWhenTimeReachesThem) {
  ManualClock clock(std::chrono::system_clock::time_point{});
  std::vector<int> woke;
  auto sleeper = [&](int id, int ms) -> Task<void> {
    co_await clock.sleep_for(std::chrono::milliseconds(ms));
    woke.push_back(id);
    if (id == 1) {
      co_await clock.sleep_for(std::chrono::milliseconds(10));
      woke.push_back(10);
    }
  };
  // Deadlines are 30, 20 and 100 ms from time zero, so the expected wake order is 2, then 1, then
  // 3.
  auto a = sleeper(1, 30), b = sleeper(2, 20), c = sleeper(3, 100);
  // Start each task by hand on this thread.
  for (auto* t : {&a, &b, &c}) t->detach().resume();
  EXPECT_EQ(clock.sleepers(), 3u);
  // At 39 ms the 20 and 30 ms deadlines have passed; task 1 then sleeps again until 30 + 10 = 40
  // ms, which is still ahead.
  clock.advance(std::chrono::milliseconds(39));
  EXPECT_EQ(woke, (std::vector<int>{2, 1}));
  clock.advance(std::chrono::milliseconds(1));  // t = 40: the re-armed sleeper of task 1
  EXPECT_EQ(woke, (std::vector<int>{2, 1, 10}));
  // Reaching exactly 100 ms wakes task 3, so a deadline equal to the current time counts as
  // reached.
  clock.advance(std::chrono::milliseconds(60));
  EXPECT_EQ(woke, (std::vector<int>{2, 1, 10, 3}));
  EXPECT_EQ(clock.now().time_since_epoch(), std::chrono::milliseconds(100));
}

TEST(ManualClock, TimersFireInOrderWithSleepersAndADroppedOneNever) {
  ManualClock clock(std::chrono::system_clock::time_point{});
  std::vector<int> fired;
  auto sleeper = [&]() -> Task<void> {
    co_await clock.sleep_for(std::chrono::milliseconds(20));
    fired.push_back(2);
  };
  auto task = sleeper();
  task.detach().resume();
  Timer first = clock.call_after(std::chrono::milliseconds(10), [&] { fired.push_back(1); });
  Timer dropped = clock.call_after(std::chrono::milliseconds(15), [&] { fired.push_back(0); });
  Timer third = clock.call_after(std::chrono::milliseconds(30), [&] { fired.push_back(3); });
  // Replacing the handle with an empty Timer stops the 15 ms callback, so 0 is never recorded.
  dropped = Timer();
  // At 29 ms the 10 ms timer and the 20 ms sleeper run in deadline order; the 30 ms timer waits
  // for the next advance.
  clock.advance(std::chrono::milliseconds(29));
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace korvane::framework
