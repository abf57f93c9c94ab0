// The framework's facilities (single instance, logging, opener...). Each one
// declares the page's operations "<name>.<operation>" in the registry, where
// they pass the access check like every framework operation.
#pragma once

#include <expected>
#include <string>

#include "framework/registry.hpp"

namespace korvane::framework {

class App;
class Window;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Declares the plugin's operations; called once, when the plugin is registered.
  virtual void operations(Registry&) {}
  // Runs while the application is built, in registration order.
  virtual std::expected<void, std::string> initialize(App& app) = 0;
  // Called on the main thread for every window created from the context.
  virtual void window_created(App&, Window&) {}
  // Called on the main thread once the event loop has ended, before the process
  // exits or runs itself again.
  virtual void exiting(App&) {}
};

}  // namespace korvane::framework
