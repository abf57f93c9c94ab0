// get_ent_theme: the skin and colours of any platform address, with a client of
// its own and no session; always answers a theme.
#pragma once

#include <string>

#include "ent_client/records.hpp"
#include "framework/task.hpp"
#include "json/describe.hpp"

namespace korvane::commands {

struct ThemeArgs {
  std::string server_url;
};
constexpr auto describe(json::Tag<ThemeArgs>) {
  return json::record<ThemeArgs>("ThemeArgs", json::required("serverUrl", &ThemeArgs::server_url));
}

framework::Task<ent_client::EntTheme> get_ent_theme(ThemeArgs args);

}  // namespace korvane::commands
