#include "config/preferences.hpp"

#include "config/config_dir.hpp"
#include "config/file_io.hpp"
#include "framework/runtime.hpp"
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

framework::Task<Result<UserPreferences>> load_preferences_on_worker() {
  auto reading = framework::blocking([] { return load_preferences(); });
  co_return co_await std::move(reading);
}

}  // namespace korvane::config
