// Key-value store: small JSON documents under "<data dir>/<identifier>/store/",
// one per store path, kept in memory and written on save.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "framework/app.hpp"

namespace korvane::framework::plugins {

class Store final : public Plugin {
 public:
  std::string name() const override { return "store"; }
  std::expected<void, std::string> initialize(App& app) override;
  void operations(Registry& r) override;

 private:
  nlohmann::json& load(const std::string& path);
  std::filesystem::path file_of(const std::string& path) const;
  std::filesystem::path dir_;
  std::map<std::string, nlohmann::json> stores_;
};

}  // namespace korvane::framework::plugins
