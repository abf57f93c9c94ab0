// The bodies of the four settings commands. They run on the main thread and touch the
// two settings files directly: every read goes to the file, every save replaces it.
// Reading a command's argument is kept apart from the save so that the command table
// can refuse an ill-formed argument, in its own words, before anything is written.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "config/establishment_config.hpp"
#include "config/preferences.hpp"
#include "error/app_error.hpp"

namespace korvane::commands {

// `get_establishment_config`: the configuration as compact JSON text.
Result<std::string> get_establishment_config();

// The argument `config` of `save_establishment_config`: an object or an array; the
// reader's message when it is not a valid record.
std::expected<config::EstablishmentConfig, std::string> read_config_arg(const nlohmann::json& value);

// `save_establishment_config`: replaces "korvane-desktop.yaml" with the record.
Result<void> save_establishment_config(const config::EstablishmentConfig& config);

// `get_preferences`: the preferences as compact JSON text.
Result<std::string> get_preferences();

// The argument `preferences` of `save_preferences`, read like `read_config_arg`.
std::expected<config::UserPreferences, std::string> read_preferences_arg(const nlohmann::json& value);

// `save_preferences`: replaces "preferences.json" with the record, indented.
Result<void> save_preferences(const config::UserPreferences& preferences);

}  // namespace korvane::commands
