#include <memory>

#include "call/call.hpp"
#include "chat_ws/start.hpp"
#include "config/preferences.hpp"
#include "config/quiet_hours.hpp"
#include "events/catalogue.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/runtime.hpp"
#include "shell/run.hpp"
#include "poller/start.hpp"
#include "session/state.hpp"
#include "tray/tray.hpp"

namespace korvane::shell {

namespace {

// The session has ended because the platform no longer knows it: the page shows its sign-in form
// with the reason, and the desktop says it once, outside the user's quiet hours (read as the
// poller reads them: a file that cannot be read gives the defaults, quiet hours off).
framework::Task<void> tell_session_expired(std::weak_ptr<framework::App> weak_app) {
  if (auto app = weak_app.lock()) events::emit(*app, events::session_expired, nullptr);
  auto reading = config::load_preferences_on_worker();
  auto read = co_await std::move(reading);
  const config::UserPreferences preferences = read ? *read : config::UserPreferences{};
  if (config::is_quiet_now(preferences.quiet_hours)) co_return;
  if (auto app = weak_app.lock())
    framework::plugins::notify(*app, "Session expirée", "Reconnectez-vous pour recevoir vos notifications.");
}

void tell_expired_sessions(const framework::AppHandle& app) {
  auto state = app->state<session::SessionState>();
  if (!state) return;
  // Held weakly: the session's watchers keep the application alive no more than the state does.
  std::weak_ptr<framework::App> weak_app = app;
  state->on_expired([weak_app] { framework::spawn(tell_session_expired(weak_app)); });
}

}  // namespace

void main_window_event(framework::Window& window, framework::WindowEvent& event) {
  if (event.kind != framework::WindowEventKind::CloseRequested) return;
  event.prevent_close = true;
  window.hide();
}

void second_launch(framework::App& app, const std::vector<std::string>&, const std::string&) {
  if (framework::Window* main = app.window("main")) {
    main->revive();
    main->present();
  }
}

std::expected<void, std::string> setup(const framework::AppHandle& app) {
  // The tray comes first: without it start-up fails.
  if (auto built = tray::build(app); !built) return built;
  if (framework::Window* main = app->window("main")) {
    main->on_event([main](framework::WindowEvent& event) { main_window_event(*main, event); });
  }
  // A call's window goes with the user who opened it.
  call::follow_sessions(app);
  // A session that the platform ended is told to the page and to the desktop.
  tell_expired_sessions(app);
  // The notification poller and the chat gateway run as background tasks.
  framework::spawn(poller::start(app));
  framework::spawn(chat_ws::start(app));
  return {};
}

}  // namespace korvane::shell
