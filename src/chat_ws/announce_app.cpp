// The announcement and the call indicator bound to the running application.
#include "chat_ws/announce.hpp"
#include "chat_ws/call_indicator.hpp"
#include "config/preferences.hpp"
#include "framework/app.hpp"
#include "framework/runtime.hpp"
#include "poller/start.hpp"
#include "tray/tray.hpp"

namespace korvane::chat_ws {

namespace {

class AppCallHost final : public CallHost {
 public:
  explicit AppCallHost(framework::AppHandle app) : app_(std::move(app)) {}

  framework::Task<Result<config::UserPreferences>> preferences() override {
    // Read on a worker: the runtime never waits for the disk.
    co_return co_await framework::blocking([] { return config::load_preferences(); });
  }
  void emit_incoming_call(const std::string& payload_json) override { app_->emit("incoming-call", payload_json); }
  void show_notification(const std::string& title, const std::string& body) override {
    poller::show_notification(app_, title, body);
  }
  void set_call_indicator(std::optional<std::string> label) override {
    chat_ws::set_call_indicator(app_, std::move(label));
  }
  void raise_main_window() override {
    framework::post_to_main([app = app_] {
      if (framework::Window* main = app->window("main")) main->present();
    });
  }

 private:
  framework::AppHandle app_;
};

}  // namespace

framework::Task<void> announce(framework::AppHandle app, IncomingCall call) {
  auto announced = announce_with(std::make_shared<AppCallHost>(std::move(app)), std::move(call));
  co_await std::move(announced);
}

void set_call_indicator(const framework::AppHandle& app, std::optional<std::string> label) {
  // Every update goes through the main loop, so that updates from any thread keep their order.
  framework::post_to_main([app, label = std::move(label)] {
    framework::TrayIcon* icon = app->tray_by_id(tray::kTrayId);
    if (!icon) return;
    if (label) {
      icon->set_title("📞");
      icon->set_tooltip("Appel en cours — " + *label);
    } else {
      icon->set_title(std::nullopt);
      icon->set_tooltip(std::string(tray::kTooltip));
    }
  });
}

}  // namespace korvane::chat_ws
