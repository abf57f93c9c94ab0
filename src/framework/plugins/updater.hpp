// Update checker: holds the feed endpoints and the minisign public key that
// every downloaded package is verified against.
#pragma once

#include "framework/app.hpp"

namespace korvane::framework::plugins {

class Updater final : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  std::expected<void, std::string> initialize(App& app) override {
    config_ = app.context().updater;
    if (config_.endpoints.empty()) return std::unexpected("no update endpoint configured");
    return {};
  }
  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
};

}  // namespace korvane::framework::plugins
