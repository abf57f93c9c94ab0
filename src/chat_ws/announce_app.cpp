// The announcement bound to the running application.
#include "chat_ws/announce.hpp"
#include "chat_ws/ringing.hpp"
#include "chat_ws/start.hpp"
#include "config/preferences.hpp"
#include "framework/app.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/runtime.hpp"
#include "session/state.hpp"
#include "tray/call_indicator.hpp"

namespace korvane::chat_ws {

namespace {

// Carries the announcement's CallHost calls to the running application: preferences come from a
// worker-thread load, events are held, released and emitted through the app handle, and the tray
// sets the indicator.
class AppCallHost final : public CallHost {
 public:
  explicit AppCallHost(framework::AppHandle app) : app_(std::move(app)) {}

  // The worker's result is passed on unchanged, error included, so the caller decides what a
  // failed read means.
  framework::Task<Result<config::UserPreferences>> preferences() override {
    auto reading = config::load_preferences_on_worker();
    co_return co_await std::move(reading);
  }
  std::uint64_t hold(std::string event, std::string payload_json) override {
    return app_->hold(std::move(event), std::move(payload_json));
  }
  void release(std::string event, std::uint64_t ticket) override { app_->release(event, ticket); }
  void emit(std::string event, std::string payload_json) override {
    app_->emit(std::move(event), std::move(payload_json));
  }
  void show_notification(const std::string& title, const std::string& body) override {
    framework::plugins::notify(*app_, title, body);
  }
  void set_call_indicator(std::optional<std::string> label) override {
    tray::set_call_indicator(app_, std::move(label));
  }
  // Windows are touched only on the main thread, so the work is posted there; the copied handle
  // keeps the application alive until it runs.
  void raise_main_window() override {
    // A page that kept ending is loaded again, as at the user's request: a blank window cannot answer.
    framework::post_to_main([app = app_] {
      // No window "main" means the request does nothing.
      if (framework::Window* main = app->window("main")) {
        main->revive();
        main->present();
      }
    });
  }

 private:
  framework::AppHandle app_;
};

}  // namespace

// Without a RingingCall in the application's state, the call is dropped: nothing is held, shown or
// raised.
framework::Task<void> announce(framework::AppHandle app, IncomingCall call, session::Account owner) {
  auto ringing = app->state<RingingCall>();
  if (!ringing) co_return;
  auto host = std::make_shared<AppCallHost>(std::move(app));
  auto announced = announce_with(std::move(host), std::move(ringing), std::move(call), std::move(owner));
  co_await std::move(announced);
}

// Does nothing when either the session state or the ring is missing, so no watcher is installed.
void follow_sessions(const framework::AppHandle& app) {
  auto session = app->state<session::SessionState>();
  auto ringing = app->state<RingingCall>();
  if (!session || !ringing) return;
  // Held weakly: the session's watchers keep neither the application nor the ring (which holds the session) alive.
  std::weak_ptr<RingingCall> weak_ringing = ringing;
  std::weak_ptr<framework::App> weak_app = app;
  session->on_change([weak_ringing, weak_app] {
    auto ringing = weak_ringing.lock();
    auto app = weak_app.lock();
    // Once either is gone, a later session change has nothing to follow and returns.
    if (!ringing || !app) return;
    // A host made for this change only; it lives just as long as the follow call.
    AppCallHost host(std::move(app));
    ringing->follow(host);
  });
}

}  // namespace korvane::chat_ws
