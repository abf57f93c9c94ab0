// Single-instance guard: claims "<identifier>.SingleInstance" on the session
// bus. A second launch hands its arguments and working directory to the
// running instance and exits with status 0 before any window exists.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace korvane::framework::plugins {

class SingleInstance final : public Plugin {
 public:
  // Runs on the main thread of the first instance.
  using Callback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
  explicit SingleInstance(Callback callback) : callback_(std::move(callback)) {}
  std::string name() const override { return "single-instance"; }
  std::expected<void, std::string> initialize(App& app) override;
  void exiting(App& app) override;

  static std::string bus_name(const std::string& identifier) { return identifier + ".SingleInstance"; }
  static std::string object_path(const std::string& identifier);

 private:
  Callback callback_;
  GDBusConnection* bus_ = nullptr;
  std::string name_;
};

}  // namespace korvane::framework::plugins
