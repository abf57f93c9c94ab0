#include "config/preferences.hpp"

#include "config/config_dir.hpp"
#include "config/file_io.hpp"
#include "json/record.hpp"

namespace korvane::config {

std::string default_quiet_start() { return "22:00"; }
std::string default_quiet_end() { return "07:00"; }

Result<UserPreferences> load_preferences() {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  auto text = read_text_file(*dir / kPreferencesFileName);
  if (!text) return std::unexpected(text.error());
  if (!*text) return UserPreferences{};
  // A damaged file keeps answering the defaults until a save replaces it; it is never
  // repaired here.
  auto preferences = json::read<UserPreferences>(**text);
  if (!preferences) return UserPreferences{};
  return *preferences;
}

}  // namespace korvane::config
