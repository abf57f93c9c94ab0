/*
 * Adapts the application handle to the poller's Host interface and runs the poller on it. AppHost
 * answers each Host call from the application: preferences are read on a worker, and the signed-in
 * session and the dashboard come from SessionState. Events and notifications are passed to the
 * app. start keeps host and poller alive on its coroutine frame for as long as run lasts.
 */
#include "poller/start.hpp"

#include "config/preferences.hpp"
#include "dashboard/builder.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/runtime.hpp"
#include "poller/cycle.hpp"
#include "session/state.hpp"

namespace korvane::poller {

namespace {

class AppHost final : public Host {
 public:
  explicit AppHost(framework::AppHandle app) : app_(std::move(app)) {}

  framework::Task<Result<config::UserPreferences>> preferences() override {
    auto reading = config::load_preferences_on_worker();
    co_return co_await std::move(reading);
  }

  std::optional<SignedIn> session() override {
    auto state = app_->state<session::SessionState>();
    // A missing SessionState and nobody signed in both read as no session.
    if (!state) return std::nullopt;
    auto reading = state->reading();
    if (!reading) return std::nullopt;
    return SignedIn{reading->generation, session::account_of(reading->info)};
  }

  framework::Task<Result<dashboard::Dashboard>> build_dashboard() override {
    auto state = app_->state<session::SessionState>();
    // Without a SessionState the build fails as not authenticated rather than giving an empty
    // dashboard.
    if (!state) co_return std::unexpected(AppError::not_authenticated());
    co_return co_await dashboard::build_dashboard(*state);
  }

  void emit(const std::string& event, const std::string& payload_json) override { app_->emit(event, payload_json); }

  void show_notification(const std::string& title, const std::string& body) override {
    framework::plugins::notify(*app_, title, body);
  }

 private:
  framework::AppHandle app_;
};

}  // namespace

framework::Task<void> start(framework::AppHandle app) {
  // The host is declared before the poller, so it is destroyed after the poller built on it.
  AppHost host(std::move(app));
  Poller poller(host);
  co_await poller.run();
}

}  // namespace korvane::poller
