// The chat gateway as the application runs it: the task that the set-up hook spawns on the
// runtime, bound to the application's SessionState and ChatGateway.
#pragma once

#include "chat_ws/incoming_call.hpp"
#include "chat_ws/ringing.hpp"
#include "framework/app_handle.hpp"
#include "framework/task.hpp"

namespace korvane::chat_ws {

// Never returns.
framework::Task<void> start(framework::AppHandle app);

// Tells the page of an incoming call, received on the connection of `owner`, and, as the user's settings allow,
// the desktop; nothing when that user has left meanwhile.
framework::Task<void> announce(framework::AppHandle app, IncomingCall call, session::Account owner);
// From now on, each change of the session withdraws the call of the user who left (RingingCall::follow).
void follow_sessions(const framework::AppHandle& app);

}  // namespace korvane::chat_ws
