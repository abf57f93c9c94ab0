#include "tray/call_indicator.hpp"

#include "framework/app.hpp"
#include "framework/runtime.hpp"
#include "tray/tray.hpp"

namespace korvane::tray {

void set_call_indicator(const framework::AppHandle& app, std::optional<std::string> label) {
  // Every update goes through the main loop, so that updates from any thread keep their order.
  framework::post_to_main([app, label = std::move(label)] {
    framework::TrayIcon* icon = app->tray_by_id(kTrayId);
    if (!icon) return;
    if (label) {
      icon->set_title("📞");
      icon->set_tooltip("Appel en cours — " + *label);
    } else {
      icon->set_title(std::nullopt);
      icon->set_tooltip(std::string(kTooltip));
    }
  });
}

}  // namespace korvane::tray
