// Desktop notifications through "org.freedesktop.Notifications": a title and a
// body, everything else left to the notification server; never waited for.
#pragma once

#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace korvane::framework::plugins {

// Sends one notification; safe from any thread; failures are dropped. The title and
// the body are shown as text: a server that reads markup in the body gets it escaped.
void notify(const std::string& app_name, const std::string& title, const std::string& body);
// The same, under the application's product name.
void notify(const App& app, const std::string& title, const std::string& body);

// `text` with "&", "<" and ">" written as entities, so that a markup reader shows it as is.
std::string escape_markup(std::string_view text);

class Notification final : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  void operations(Registry& r) override;
};

}  // namespace korvane::framework::plugins
