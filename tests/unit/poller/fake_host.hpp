// A scripted poller host and the manual clock shared by the poller's tests. Every task of
// the host completes at once, so a cycle runs to its end inside run_now().
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/clock.hpp"
#include "framework/runtime.hpp"
#include "local_time/local_time.hpp"
#include "poller/host.hpp"

namespace korvane::poller::testing {

struct Shown {
  std::string title;
  std::string body;
  bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.title << " | " << s.body; }

// Two users of one platform, and one of another platform with the same id.
inline const session::Account kFirstUser{"https://ent.exemple.fr", "eleve-1"};
inline const session::Account kSecondUser{"https://ent.exemple.fr", "eleve-2"};
inline const session::Account kFirstIdElsewhere{"https://autre-ent.exemple.fr", "eleve-1"};

class FakeHost final : public Host {
 public:
  Result<config::UserPreferences> prefs = config::UserPreferences{};
  // When set, the second reading of a cycle answers this instead.
  std::optional<Result<config::UserPreferences>> prefs_after_build;
  bool signed_in = true;
  // The session's count (Host::session): a sign-out or a sign-in moves it on.
  std::uint64_t generation = 1;
  // Whose session it is.
  session::Account user = kFirstUser;
  // When set, runs during the second reading of a cycle, as a sign-out or sign-in may.
  std::function<void()> during_second_read;
  Result<dashboard::Dashboard> dashboard = dashboard::Dashboard{};
  // The sections whose request fails: built empty whatever `dashboard` holds, as the builder does.
  dashboard::Sections failed{};
  std::vector<Shown> shown;
  std::vector<std::pair<std::string, std::string>> emitted;
  int builds = 0;
  int reads = 0;

  framework::Task<Result<config::UserPreferences>> preferences() override {
    ++reads;
    if (reads % 2 == 0 && during_second_read) during_second_read();
    if (reads % 2 == 0 && prefs_after_build) co_return *prefs_after_build;
    co_return prefs;
  }
  std::optional<SignedIn> session() override {
    if (!signed_in) return std::nullopt;
    return SignedIn{generation, user};
  }
  // Signs `who` in, in place of whoever was: a new session, as a sign-in makes.
  void sign_in(const session::Account& who) {
    signed_in = true;
    user = who;
    ++generation;
  }
  // While set, each build waits until release(): a platform that is slow to answer.
  bool hold_builds = false;
  std::vector<std::coroutine_handle<>> held;

  framework::Task<Result<dashboard::Dashboard>> build_dashboard() override {
    ++builds;
    if (hold_builds) {
      struct Hold {
        std::vector<std::coroutine_handle<>>& held;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { held.push_back(h); }
        void await_resume() const noexcept {}
      };
      co_await Hold{held};
    }
    if (!dashboard) co_return std::unexpected(dashboard.error());
    dashboard::Dashboard built = *dashboard;
    built.failed = failed;
    if (failed.next_course) built.next_course.reset();
    if (failed.homework) built.homework.clear();
    if (failed.notifications) built.notifications.clear();
    if (failed.chat_rooms) built.chat_rooms.clear();
    co_return built;
  }
  void release() {
    for (auto h : std::exchange(held, {})) h.resume();
  }
  void emit(const std::string& event, const std::string& payload) override { emitted.emplace_back(event, payload); }
  void show_notification(const std::string& title, const std::string& body) override {
    shown.push_back({title, body});
  }
  std::vector<Shown> take() { return std::exchange(shown, {}); }
};

// The runtime's clock, replaced once for the whole test binary, in a fixed zone (Paris
// rules written as a POSIX TZ, so no time-zone database is needed).
inline framework::ManualClock& manual_clock() {
  static std::shared_ptr<framework::ManualClock> clock = [] {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    auto c = std::make_shared<framework::ManualClock>(std::chrono::system_clock::time_point{});
    framework::Runtime::get().set_clock(c);
    return c;
  }();
  return *clock;
}

// Puts the clock at a local wall-clock time "%Y-%m-%dT%H:%M:%S", plus `extra`.
inline void set_local_now(const std::string& text, std::chrono::milliseconds extra = {}) {
  framework::ManualClock& clock = manual_clock();  // sets the zone before the text is read
  auto t = local_time::parse_local_date_time(text);
  ASSERT_TRUE(t) << text;
  clock.set(*t + extra);
}

// Runs a task whose awaits all complete at once, and answers its value.
template <class T>
T run_now(framework::Task<T> task) {
  std::optional<T> out;
  auto wrapper = [](framework::Task<T> inner, std::optional<T>& slot) -> framework::Task<void> {
    slot.emplace(co_await std::move(inner));
  };
  wrapper(std::move(task), out).detach().resume();
  EXPECT_TRUE(out.has_value()) << "the task did not finish at once";
  return std::move(*out);
}

}  // namespace korvane::poller::testing
