/*
 * Loads the establishment configuration by finding the settings folder, then reading the file's
 * text, then passing it to the YAML reader; any failing step returns its error at once.
 */
#include "config/establishment_config.hpp"

#include "config/config_dir.hpp"
#include "config/file_io.hpp"
#include "config/yaml_reader.hpp"

namespace korvane::config {

Result<EstablishmentConfig> load_establishment_config() {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  auto text = read_text_file(*dir / kEstablishmentFileName);
  if (!text) return std::unexpected(text.error());
  // No file yet: nothing is configured, and nothing is written.
  if (!*text) return EstablishmentConfig{};
  auto config = yaml::read_establishment_config(**text);
  // The reader answers a plain message, so it is wrapped as a Config error here.
  if (!config) return std::unexpected(AppError::config(config.error()));
  return *config;
}

}  // namespace korvane::config
