/*
 * Finds the user configuration directory and creates the program's folder inside it.
 * process_home_sources gathers XDG_CONFIG_HOME, HOME and a user-database lookup, user_config_home
 * picks among them, and make_config_dir creates "korvane-desktop" under the result. config_dir
 * chains the three on every call.
 */
#include "config/config_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "config/file_io.hpp"

namespace korvane::config {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_user_database() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // A sysconf answer of -1, meaning no fixed limit, falls back to a 16384-byte buffer.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small: it doubles and the lookup runs again until another
  // result comes.
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  // No entry, a lookup error and an empty home directory all answer none.
  if (!found || !found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> user_config_home(const HomeSources& sources) {
  if (sources.xdg_config_home) {
    std::filesystem::path xdg(*sources.xdg_config_home);
    // A relative value is ignored, as the base-directory rules ask.
    if (xdg.is_absolute()) return xdg;
  }
  std::optional<std::string> home = sources.home;
  // An empty HOME counts as unset. Only then is the user database asked, and only when a source
  // for it is given.
  if (!home || home->empty()) home = sources.user_database_home ? sources.user_database_home() : std::nullopt;
  if (!home) return std::nullopt;
  return std::filesystem::path(*home) / ".config";
}

HomeSources process_home_sources() { return HomeSources{env("XDG_CONFIG_HOME"), env("HOME"), home_from_user_database}; }

Result<std::filesystem::path> make_config_dir(const std::optional<std::filesystem::path>& config_home) {
  if (!config_home) return std::unexpected(AppError::config("Impossible de localiser le dossier de configuration"));
  std::filesystem::path dir = *config_home / "korvane-desktop";
  std::error_code ec;
  // Made with 0777 less the file-creation mask, parents included.
  std::filesystem::create_directories(dir, ec);
  // A creation failure answers the system's text as an internal error, and no path is returned.
  if (ec) return std::unexpected(AppError::internal(io_error_text(ec)));
  return dir;
}

Result<std::filesystem::path> config_dir() { return make_config_dir(user_config_home(process_home_sources())); }

}  // namespace korvane::config
