// Temporary folders and environment overrides for the settings tests. Each test gets
// its own home and configuration directory, and leaves the process as it found it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::config::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-config-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets or unsets environment variables for its lifetime.
class EnvOverride {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets the file-creation mask for its lifetime.
class UmaskOverride {
 public:
  explicit UmaskOverride(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskOverride() { ::umask(old_); }

 private:
  mode_t old_;
};

// A home of the test's own, with "XDG_CONFIG_HOME" unset: the settings folder is then
// <home>/.config/korvane-desktop.
class SettingsHome {
 public:
  SettingsHome() {
    env_.set("HOME", home_.path().string());
    env_.set("XDG_CONFIG_HOME", std::nullopt);
  }
  std::filesystem::path folder() const { return home_.path() / ".config" / "korvane-desktop"; }
  const std::filesystem::path& home() const { return home_.path(); }
  EnvOverride& env() { return env_; }

 private:
  TempDir home_;
  EnvOverride env_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace korvane::config::testing
