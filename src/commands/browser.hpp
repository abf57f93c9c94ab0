// Opening the platform in the system browser: the body of `korvane_in_browser` and the
// work of the tray's "Ouvrir Korvane" item. The opener is handed in, so that the choice of
// address can be checked without starting a browser.
#pragma once

#include <functional>
#include <string>

#include "framework/task.hpp"
#include "session/state.hpp"

namespace korvane::commands {

using OpenAddress = std::function<void(const std::string& address)>;

// The signed-in session's server address as typed (even empty), else the establishment
// configuration's `server.url`; nothing is opened for an absent or empty address or an
// unreadable configuration. Never fails.
framework::Task<void> korvane_in_browser(const session::SessionState& state, OpenAddress open);

}  // namespace korvane::commands
