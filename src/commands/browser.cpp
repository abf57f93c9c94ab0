#include "commands/browser.hpp"

#include <optional>

#include "config/establishment_config.hpp"
#include "framework/runtime.hpp"

namespace korvane::commands {

framework::Task<void> korvane_in_browser(const session::SessionState& state, OpenAddress open) {
  std::optional<std::string> address;
  if (auto session = state.current()) {
    address = session->server_url;
  } else {
    // The settings file is read on a worker: the runtime never waits for the disk.
    auto load = framework::blocking([] { return config::load_establishment_config(); });
    auto loaded = co_await load;
    if (!loaded) co_return;
    address = loaded->server.url;
  }
  if (!address || address->empty()) co_return;
  open(*address);
}

}  // namespace korvane::commands
