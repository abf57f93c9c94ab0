// The notification poller as the application runs it: `start` is spawned once by the
// set-up hook and loops until the process ends (see cycle.hpp for one cycle).
#pragma once

#include "framework/app_handle.hpp"
#include "framework/task.hpp"

namespace korvane::poller {

framework::Task<void> start(framework::AppHandle app);

}  // namespace korvane::poller
