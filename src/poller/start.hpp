// The notification poller as the application runs it: `start` is spawned once by the
// set-up hook and loops until the process ends (see cycle.hpp for one cycle).
#pragma once

#include <string>

#include "framework/app.hpp"
#include "framework/task.hpp"

namespace korvane::poller {

framework::Task<void> start(framework::AppHandle app);

// One desktop notification with a title and a body; everything else is the plugin's
// default. Handed over without waiting; failures are dropped.
void show_notification(const framework::AppHandle& app, const std::string& title, const std::string& body);

}  // namespace korvane::poller
