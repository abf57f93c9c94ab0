/*
 * Awaits the dashboard builder on the shared session state and answers its result unchanged.
 */
#include "commands/dashboard.hpp"

namespace korvane::commands {

framework::Task<Result<dashboard::Dashboard>> get_dashboard(std::shared_ptr<session::SessionState> state) {
  auto building = dashboard::build_dashboard(*state);
  co_return co_await std::move(building);
}

}  // namespace korvane::commands
