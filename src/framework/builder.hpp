// Configures and builds the application, then runs the event loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace korvane::framework {

using SetupHook = std::function<std::expected<void, std::string>(const AppHandle&)>;
using ExitHook = std::function<void()>;

class Builder {
 public:
  Builder();
  // Registers a facility; its operations join the registry at once.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    state_.manage(std::move(value));
    return *this;
  }
  // The table of everything the page can call (registry.hpp).
  Registry& registry() { return registry_; }
  Builder& setup(SetupHook hook);
  // Runs on the main thread once the event loop has ended, on every normal way out (exit and
  // restart), before the plugins' exit and before the process ends or runs itself again: the
  // place to let work that must outlive a quit finish. It must not wait without a bound.
  Builder& on_exit(ExitHook hook);

  // Starts the plugins (a second instance exits inside this call).
  std::expected<AppHandle, std::string> build(AppContext context, int argc, char** argv);
  // Runs the event loop until exit; creates the configured windows and runs the
  // set-up hook once the loop is ready. Never returns.
  [[noreturn]] static void run(AppHandle app);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  ManagedState state_;
  Registry registry_;
  SetupHook setup_;
  ExitHook exit_;
};

}  // namespace korvane::framework
