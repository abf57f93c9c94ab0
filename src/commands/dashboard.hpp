// The `get_dashboard` command: the builder's snapshot for the signed-in user.
#pragma once

#include <memory>

#include "dashboard/builder.hpp"

namespace korvane::commands {

// The command: no arguments; answers the Dashboard.
framework::Task<Result<dashboard::Dashboard>> get_dashboard(std::shared_ptr<session::SessionState> state);

}  // namespace korvane::commands
