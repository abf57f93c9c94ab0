#include <cstdlib>

#include "framework/builder.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

Builder::Builder() { register_core_operations(registry_); }

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugin->operations(registry_);
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::on_exit(ExitHook hook) {
  exit_ = std::move(hook);
  return *this;
}

std::expected<AppHandle, std::string> Builder::build(AppContext context, int argc, char** argv) {
  AppHandle app(new App());
  app->context_ = std::move(context);
  for (int i = 0; i < argc; ++i) app->args_.emplace_back(argv[i]);
  // Taken now: once an update has been renamed over the program, the link names a deleted file.
  if (gchar_ptr self{g_file_read_link("/proc/self/exe", nullptr)}) app->executable_ = self.get();
  app->state_ = std::move(state_);
  app->registry_ = std::move(registry_);
  app->setup_hook_ = std::move(setup_);
  app->exit_hook_ = std::move(exit_);
  // Automation is for the end-to-end tests only, and only on this explicit switch.
  const char* driver = std::getenv("KORVANE_WEBDRIVER");
  app->automation_ = driver && std::string_view(driver) == "1";
  if (app->context_.assets) app->context_.assets->setup();
  // The runtime exists for the whole process; start it before any plugin needs it.
  Runtime::get();
  for (auto& p : plugins_) {
    app->plugins_.push_back(std::move(p));
    if (auto started = app->plugins_.back()->initialize(*app); !started)
      return std::unexpected(app->plugins_.back()->name() + ": " + started.error());
  }
  return app;
}

}  // namespace korvane::framework
