// The four notification rules, each run once per cycle on its section of the new dashboard
// when that section's request did not fail. Each first records what it sees in the SeenState,
// and only then looks at quiet hours, whether its memory is being primed (`first`: its list's
// first fetch, the user's first dashboard for the reminder) and its switch: what it saw while
// silent is never announced later.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/preferences.hpp"
#include "ent_client/records.hpp"
#include "poller/host.hpp"
#include "poller/seen_state.hpp"

namespace korvane::poller {

void notify_homework(Host& host, const std::vector<ent_client::Homework>& homework, SeenState& seen,
                     const config::UserPreferences& prefs, bool quiet, bool first);
void notify_timeline(Host& host, const std::vector<ent_client::TimelineNotification>& items, SeenState& seen,
                     const config::UserPreferences& prefs, bool quiet, bool first);
// Reads the runtime clock: the reminder fires when the start is less than 6 minutes ahead
// and less than 1 minute behind.
void notify_next_course(Host& host, const std::optional<ent_client::Course>& course, SeenState& seen,
                        const config::UserPreferences& prefs, bool quiet, bool first);
void notify_chat(Host& host, const std::vector<ent_client::ChatRoom>& rooms, SeenState& seen,
                 const config::UserPreferences& prefs, bool quiet, bool first);

// The pieces of the timeline rule, exposed for their tests.
std::string timeline_key(const ent_client::TimelineNotification& item);
// A timeline item's text: its message read as rich text (html_to_text, html_text.hpp), lines
// joined with "\n"; "Nouvelle notification Korvane" when it has no message or its text is empty
// (only markup or white space). A homework's body is "{subject} — {html_to_text(description)}",
// or its subject alone when the description reads empty.
std::string timeline_text(const std::optional<std::string>& message);

}  // namespace korvane::poller
