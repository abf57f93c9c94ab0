// Opener: hands an address to the desktop's opener program ("xdg-open", "gio",
// "gnome-open", "kde-open", the first that starts), as a process of its own,
// without a shell and without waiting. Also keeps the page's external links out
// of the web view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"

namespace korvane::framework::plugins {

// The argument vectors tried in turn for target.
std::vector<std::vector<std::string>> opener_commands(const std::string& target);
// Starts the first opener that can be started; false when none could.
bool open_with_system(const std::string& target);

// Should a click on a link to url, with these properties, leave the web view?
bool link_leaves_webview(std::string_view url, bool new_window, unsigned mouse_button, unsigned modifiers);

class Opener final : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  void operations(Registry& r) override;
  void window_created(App& app, Window& window) override;
};

}  // namespace korvane::framework::plugins
