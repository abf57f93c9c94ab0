// The call indicator on the tray icon "main-tray": title "📞" and tooltip
// "Appel en cours — {label}" while set; no title and "Korvane Desktop" once cleared.
// Callable from any thread; updates reach the tray on the main thread in the order
// they were made, and the last one wins. Without a tray icon nothing happens.
#pragma once

#include <optional>
#include <string>

#include "framework/app_handle.hpp"

namespace korvane::tray {

void set_call_indicator(const framework::AppHandle& app, std::optional<std::string> label);

}  // namespace korvane::tray
