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
// A timeline message's text: drops everything between "<" and ">" (both included) and a stray
// ">", decodes the character references of what is left (html_text.hpp), then trims Unicode
// white space at both ends. A homework's description goes through html_to_text whole.
std::string strip_markup(std::string_view text);
std::string trim_unicode_space(std::string_view text);

}  // namespace korvane::poller
