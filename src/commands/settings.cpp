#include "commands/settings.hpp"

#include "config/config_dir.hpp"
#include "config/file_io.hpp"
#include "config/yaml_writer.hpp"
#include "json/record.hpp"

namespace korvane::commands {

Result<std::string> get_establishment_config() {
  auto config = config::load_establishment_config();
  if (!config) return std::unexpected(config.error());
  return json::write(*config);
}

std::expected<config::EstablishmentConfig, std::string> read_config_arg(const nlohmann::json& value) {
  auto config = json::read_value<config::EstablishmentConfig>(value);
  if (!config) return std::unexpected(config.error().message);
  return *config;
}

Result<void> save_establishment_config(const config::EstablishmentConfig& config) {
  auto dir = config::config_dir();
  if (!dir) return std::unexpected(dir.error());
  auto text = config::yaml::write_establishment_config(config);
  if (!text) return std::unexpected(AppError::config(text.error()));
  return config::replace_file(*dir / config::kEstablishmentFileName, *text);
}

Result<std::string> get_preferences() {
  auto preferences = config::load_preferences();
  if (!preferences) return std::unexpected(preferences.error());
  return json::write(*preferences);
}

std::expected<config::UserPreferences, std::string> read_preferences_arg(const nlohmann::json& value) {
  auto preferences = json::read_value<config::UserPreferences>(value);
  if (!preferences) return std::unexpected(preferences.error().message);
  return *preferences;
}

Result<void> save_preferences(const config::UserPreferences& preferences) {
  auto dir = config::config_dir();
  if (!dir) return std::unexpected(dir.error());
  return config::replace_file(*dir / config::kPreferencesFileName, json::write_pretty(preferences));
}

}  // namespace korvane::commands
