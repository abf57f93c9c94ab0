// The dashboard builder: one snapshot of the signed-in user's next course, homework,
// timeline and chat rooms, for the `get_dashboard` command and the notification poller.
// It fails only without a session; once signed in, a section that cannot be had is empty.
// It lives apart from the command bodies so that the poller builds the same snapshot
// without them.
#pragma once

#include "dashboard/record.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "session/state.hpp"

namespace korvane::dashboard {

// The four requests go out one after the other: timetable, homework, timeline, rooms.
// `NotAuthenticated` (and nothing sent) when nobody is signed in.
framework::Task<Result<Dashboard>> build_dashboard(const session::SessionState& state);

}  // namespace korvane::dashboard
