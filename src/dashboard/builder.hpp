// The dashboard builder: one snapshot of the signed-in user's next course, homework,
// timeline and chat rooms, for the `get_dashboard` command and the notification poller.
// It fails only without a session, or once the session it began with has ended or been
// replaced; otherwise a section that cannot be had is empty, and marked failed (Dashboard::failed):
// a failed request, and also an answer that was not that section's data (an error status or an
// unreadable body, which the client answers as an empty section).
// It lives apart from the command bodies so that the poller builds the same snapshot
// without them.
#pragma once

#include "dashboard/record.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "session/state.hpp"

namespace korvane::dashboard {

// The four requests go out one after the other: timetable, homework, timeline, rooms, all on
// the client and for the profile of the session signed in when it begins (read at once).
// `NotAuthenticated` (and nothing sent) when nobody is signed in. A sign-out or another sign-in
// while a request is out lets that request end on its old client, then sends nothing more and
// answers `NotAuthenticated`: no dashboard, not even a partial one, of a session that no longer
// stands is ever answered, so neither the page nor the poller shows one user's data to the next.
framework::Task<Result<Dashboard>> build_dashboard(const session::SessionState& state);

}  // namespace korvane::dashboard
