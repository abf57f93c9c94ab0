// The tray icon "main-tray" and its menu: built once by the set-up hook; brings the
// window "main" back on a chosen screen, opens the platform in the browser and ends the
// program. Its title and tooltip later carry the call indicator (call_indicator.hpp).
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/establishment_config.hpp"
#include "error/app_error.hpp"
#include "framework/app.hpp"
#include "framework/task.hpp"
#include "session/state.hpp"

namespace korvane::tray {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTooltip = "Korvane Desktop";

// Is the chat item shown? The configuration's `chat` switch, or true when it cannot be read.
bool chat_switch(const Result<config::EstablishmentConfig>& loaded);

// The menu, in order: "korvane", "dashboard", "chat" (when the switch is on), separator,
// "settings", separator, "quit".
std::vector<framework::MenuItem> menu(bool chat);

// Builds the icon with the context's default window icon; fails with the framework's
// error (a context without an icon among them).
std::expected<void, std::string> build(const framework::AppHandle& app);

// The longest the window waits for its page to run a navigation before it is shown.
inline constexpr std::chrono::milliseconds kShowAtTheLatest{300};

// Sends the page of "main" to a route ("/", "/chat" or "/settings"), then shows,
// unminimizes and focuses the window, once the page has run the navigation or after
// kShowAtTheLatest, whichever comes first; a page that kept ending is loaded again instead, as at
// launch, starting on the route, and the window shown at once. Nothing happens without a window
// "main".
void show_main_window(framework::App& app, std::string_view route);

// The command `korvane_in_browser` and the item "korvane": the platform in the system browser.
framework::Task<void> korvane_in_browser(std::shared_ptr<session::SessionState> state);

// The handlers, exposed for the tests; they run on the main thread.
void on_menu_event(framework::App& app, const std::string& id);
void on_icon_event(framework::App& app, const framework::TrayIconEvent& event);

}  // namespace korvane::tray
