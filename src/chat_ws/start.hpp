// The chat gateway as the application runs it: the task that the set-up hook spawns on the
// runtime, bound to the application's SessionState and ChatGateway.
#pragma once

#include "framework/app_handle.hpp"
#include "framework/task.hpp"

namespace korvane::chat_ws {

// Never returns.
framework::Task<void> start(framework::AppHandle app);

}  // namespace korvane::chat_ws
