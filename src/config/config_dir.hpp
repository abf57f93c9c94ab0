// The program's settings folder, "korvane-desktop" in the user configuration
// directory. Every call makes sure the folder exists, so a folder removed while the
// program runs comes back at the next read or save.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error/app_error.hpp"

namespace korvane::config {

// Where the user configuration directory comes from; the process's own sources in
// the program, fixed values in tests.
struct HomeSources {
  std::optional<std::string> xdg_config_home;  // "XDG_CONFIG_HOME", when set
  std::optional<std::string> home;             // "HOME", when set
  std::function<std::optional<std::string>()> user_database_home;
};

// "XDG_CONFIG_HOME" when it holds an absolute path, else ".config" in the home
// directory ("HOME" when set and not empty, else the user database); none without a
// home directory.
std::optional<std::filesystem::path> user_config_home(const HomeSources& sources);

// The process's environment and the current user's entry in the user database.
HomeSources process_home_sources();

// Creates "korvane-desktop" with its missing parents under `config_home` and answers
// its path. Config "Impossible de localiser le dossier de configuration" without a
// configuration directory; Internal with the system's text when creation fails.
Result<std::filesystem::path> make_config_dir(const std::optional<std::filesystem::path>& config_home);

// make_config_dir for the process's own configuration directory.
Result<std::filesystem::path> config_dir();

}  // namespace korvane::config
