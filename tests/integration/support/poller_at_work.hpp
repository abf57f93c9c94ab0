// A poller bound to a SessionState as the program binds it, against the local platform: what it
// sends to the page and to the desktop is kept for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard/builder.hpp"
#include "poller/cycle.hpp"
#include "session/state.hpp"
#include "support/platform_test.hpp"

namespace korvane::testing {

// What the poller needs of the program, bound to `state` as the program binds it; it keeps what
// the poller sends to the page and to the desktop, and counts the builds that have ended.
class SessionPollerHost final : public poller::Host {
 public:
  explicit SessionPollerHost(std::shared_ptr<session::SessionState> state) : state_(std::move(state)) {}
  framework::Task<Result<config::UserPreferences>> preferences() override { co_return config::UserPreferences{}; }
  std::optional<poller::SignedIn> session() override {
    auto reading = state_->reading();
    if (!reading) return std::nullopt;
    return poller::SignedIn{reading->generation, session::account_of(reading->info)};
  }
  framework::Task<Result<dashboard::Dashboard>> build_dashboard() override {
    auto building = dashboard::build_dashboard(*state_);
    auto built = co_await std::move(building);
    ++builds_ended;
    co_return built;
  }
  void emit(const std::string& event, const std::string& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({event, nlohmann::json::parse(payload)});
  }
  void show_notification(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(title + " | " + body);
  }

  std::atomic<int> builds_ended = 0;
  std::vector<std::pair<std::string, nlohmann::json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::shared_ptr<session::SessionState> state_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
  std::vector<std::string> shown_;
};

// A poller bound to `state`, with its host. Its builds run on the runtime and use both after the
// event that a case waits for: at its end it waits for them (a request gives up after a minute of
// silence), and should one never end, it fails the case and leaves both to it instead of freeing
// them under it.
class PollerAtWork {
 public:
  explicit PollerAtWork(std::shared_ptr<session::SessionState> state)
      : host_(std::make_unique<SessionPollerHost>(std::move(state))),
        poller_(std::make_unique<poller::Poller>(*host_)) {}
  PollerAtWork(const PollerAtWork&) = delete;
  PollerAtWork& operator=(const PollerAtWork&) = delete;
  ~PollerAtWork() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (poller_->building() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!poller_->building()) return;
    ADD_FAILURE() << "a build of the poller never ended";
    (void)poller_.release();
    (void)host_.release();
  }

  SessionPollerHost& host() { return *host_; }
  // One cycle: with somebody signed in, it starts a build and answers without waiting for it.
  void cycle() { (void)run(poller_->cycle()); }
  // Whether `n` builds have ended, with their rules and event, waiting up to 30 s for them.
  bool builds_done(int n) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((host_->builds_ended < n || poller_->building()) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return host_->builds_ended >= n && !poller_->building();
  }

 private:
  std::unique_ptr<SessionPollerHost> host_;
  std::unique_ptr<poller::Poller> poller_;
};

}  // namespace korvane::testing
