#include "commands/dashboard.hpp"

namespace korvane::commands {

framework::Task<Result<Dashboard>> get_dashboard(std::shared_ptr<session::SessionState> state) {
  auto dashboard = build_dashboard(*state);
  co_return co_await std::move(dashboard);
}

}  // namespace korvane::commands
