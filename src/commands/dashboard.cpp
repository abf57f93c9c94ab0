#include "commands/dashboard.hpp"

namespace korvane::commands {

framework::Task<Result<dashboard::Dashboard>> get_dashboard(std::shared_ptr<session::SessionState> state) {
  auto building = dashboard::build_dashboard(*state);
  auto built = co_await std::move(building);
  // The page is shown a failed section as an empty one.
  if (!built) co_return std::unexpected(built.error());
  co_return std::move(built->dashboard);
}

}  // namespace korvane::commands
