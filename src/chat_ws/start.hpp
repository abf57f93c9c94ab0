// The chat gateway as the application runs it: the task that the set-up hook spawns on the
// runtime, bound to the application's SessionState and ChatGateway.
#pragma once

#include "chat_ws/incoming_call.hpp"
#include "framework/app_handle.hpp"
#include "framework/task.hpp"

namespace korvane::chat_ws {

// Never returns.
framework::Task<void> start(framework::AppHandle app);

// Tells the page of an incoming call and, as the user's settings allow, the desktop.
framework::Task<void> announce(framework::AppHandle app, IncomingCall call);

}  // namespace korvane::chat_ws
