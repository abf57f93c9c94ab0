#include "call/call.hpp"
#include "chat_ws/start.hpp"
#include "framework/runtime.hpp"
#include "shell/run.hpp"
#include "poller/start.hpp"
#include "tray/tray.hpp"

namespace korvane::shell {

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
  // The notification poller and the chat gateway run as background tasks.
  framework::spawn(poller::start(app));
  framework::spawn(chat_ws::start(app));
  return {};
}

}  // namespace korvane::shell
