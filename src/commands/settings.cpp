#include "commands/settings.hpp"

#include "config/config_dir.hpp"
#include "config/file_io.hpp"
#include "config/yaml_writer.hpp"
#include "json/record.hpp"

namespace korvane::commands {

Result<config::EstablishmentConfig> get_establishment_config() { return config::load_establishment_config(); }

Result<void> save_establishment_config(const config::EstablishmentConfig& config) {
  auto dir = config::config_dir();
  if (!dir) return std::unexpected(dir.error());
  auto text = config::yaml::write_establishment_config(config);
  if (!text) return std::unexpected(AppError::config(text.error()));
  const auto path = *dir / config::kEstablishmentFileName;
  // Setting up again after a configuration that no longer reads keeps that file beside the
  // new one: whatever the user had in it can still be looked at, nothing is lost.
  if (!config::load_establishment_config()) {
    if (auto kept = config::keep_backup(path); !kept) return kept;
  }
  return config::replace_file(path, *text);
}

Result<config::UserPreferences> get_preferences() { return config::load_preferences(); }

Result<void> save_preferences(const config::UserPreferences& preferences) {
  auto dir = config::config_dir();
  if (!dir) return std::unexpected(dir.error());
  return config::replace_file(*dir / config::kPreferencesFileName, json::write_pretty(preferences));
}

}  // namespace korvane::commands
