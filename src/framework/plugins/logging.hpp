// Logging facility: every log record of the native libraries (through GLib's
// log writer), with no level filter, goes to standard output and to
// "<product>.log" in "logs" inside "<identifier>" of the user data directory,
// rotated at 40,000 bytes.
#pragma once

#include <filesystem>

#include "framework/app.hpp"

namespace korvane::framework::plugins {

class Logging final : public Plugin {
 public:
  static constexpr std::size_t kRotateBytes = 40000;
  std::string name() const override { return "log"; }
  std::expected<void, std::string> initialize(App& app) override;

  // "<user data dir>/<identifier>/logs"
  static std::filesystem::path log_dir(const std::string& identifier);
};

}  // namespace korvane::framework::plugins
