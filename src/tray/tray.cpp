#include "tray/tray.hpp"

#include <memory>
#include <utility>

#include "commands/browser.hpp"
#include "events/catalogue.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/runtime.hpp"
#include "session/state.hpp"

namespace korvane::tray {

using framework::MenuItem;

bool chat_switch(const Result<config::EstablishmentConfig>& loaded) { return !loaded || loaded->features.chat; }

std::vector<MenuItem> menu(bool chat) {
  // One separator value serves in both places.
  const MenuItem korvane = MenuItem::item("korvane", "Ouvrir Korvane");
  const MenuItem dashboard = MenuItem::item("dashboard", "Tableau de bord");
  const MenuItem chat_item = MenuItem::item("chat", "Messagerie");
  const MenuItem settings = MenuItem::item("settings", "Paramètres");
  const MenuItem quit = MenuItem::item("quit", "Quitter");
  const MenuItem separator = MenuItem::make_separator();
  std::vector<MenuItem> items{korvane, dashboard};
  if (chat) items.push_back(chat_item);
  items.insert(items.end(), {separator, settings, separator, quit});
  return items;
}

std::expected<void, std::string> build(const framework::AppHandle& app) {
  // Read once: a configuration saved later does not change the menu.
  bool chat = chat_switch(config::load_establishment_config());
  framework::TrayOptions options;
  options.id = std::string(kTrayId);
  options.icon = app->context().default_icon;
  options.menu = menu(chat);
  options.menu_on_left_click = false;
  options.tooltip = std::string(kTooltip);
  options.on_menu_event = on_menu_event;
  options.on_icon_event = on_icon_event;
  auto icon = app->create_tray(std::move(options));
  if (!icon) return std::unexpected(icon.error());
  return {};
}

void show_main_window(framework::App& app, std::string_view route) {
  framework::Window* main = app.window("main");
  if (!main) return;
  // A page that kept ending starts again as at launch, on the route asked for once it is ready.
  if (main->revive(route)) {
    main->present();
    return;
  }
  // The window is shown once the page has run the event, so that it appears on the route; but a page
  // that does not answer (its web process stopped or busy) must not keep it hidden: it is shown after
  // kShowAtTheLatest whatever the page does, once. The window may be gone by then: it is looked up
  // again by its label.
  auto shown = std::make_shared<bool>(false);
  auto show = [app = app.shared_from_this(), shown] {
    if (std::exchange(*shown, true)) return;
    if (framework::Window* w = app->window("main")) w->present();
  };
  using Show = decltype(show);
  events::emit(*main, events::navigate, std::string(route), show);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kShowAtTheLatest.count()),
      +[](gpointer data) -> gboolean {
        (*static_cast<Show*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Show(std::move(show)), +[](gpointer data) { delete static_cast<Show*>(data); });
}

framework::Task<void> korvane_in_browser(std::shared_ptr<session::SessionState> state) {
  commands::OpenAddress open = [](const std::string& address) { framework::plugins::open_with_system(address); };
  auto task = commands::korvane_in_browser(*state, std::move(open));
  co_await std::move(task);
}

void on_menu_event(framework::App& app, const std::string& id) {
  if (id == "dashboard") {
    show_main_window(app, "/");
  } else if (id == "chat") {
    show_main_window(app, "/chat");
  } else if (id == "settings") {
    show_main_window(app, "/settings");
  } else if (id == "quit") {
    app.exit(0);
  } else if (id == "korvane") {
    // Started and forgotten: each choice opens the address on its own. The window stays as it is,
    // but a page that kept ending is loaded again.
    if (framework::Window* main = app.window("main")) main->revive();
    if (auto state = app.state<session::SessionState>()) framework::spawn(korvane_in_browser(std::move(state)));
  }
}

void on_icon_event(framework::App& app, const framework::TrayIconEvent& event) {
  if (event.kind == framework::TrayIconEvent::Kind::Click && event.button == framework::MouseButton::Left &&
      event.state == framework::ButtonState::Up)
    show_main_window(app, "/");
}

}  // namespace korvane::tray
