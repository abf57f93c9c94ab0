// The bodies of the four settings commands. They run on the main thread and touch the
// two settings files directly: every read goes to the file, every save replaces it.
// The saves' arguments are read by the command table before anything is written.
#pragma once

#include "config/establishment_config.hpp"
#include "config/preferences.hpp"
#include "error/app_error.hpp"
#include "json/describe.hpp"

namespace korvane::commands {

// The argument of `save_establishment_config`: an object or an array.
struct ConfigArg {
  config::EstablishmentConfig config;
};
constexpr auto describe(json::Tag<ConfigArg>) {
  return json::record<ConfigArg>("ConfigArg", json::required("config", &ConfigArg::config));
}

// The argument of `save_preferences`, read like ConfigArg.
struct PreferencesArg {
  config::UserPreferences preferences;
};
constexpr auto describe(json::Tag<PreferencesArg>) {
  return json::record<PreferencesArg>("PreferencesArg", json::required("preferences", &PreferencesArg::preferences));
}

// `get_establishment_config`: the configuration of the settings file.
Result<config::EstablishmentConfig> get_establishment_config();

// `save_establishment_config`: replaces "korvane-desktop.yaml" with the record.
Result<void> save_establishment_config(const config::EstablishmentConfig& config);

// `get_preferences`: the preferences of the settings file.
Result<config::UserPreferences> get_preferences();

// `save_preferences`: replaces "preferences.json" with the record, indented.
Result<void> save_preferences(const config::UserPreferences& preferences);

}  // namespace korvane::commands
