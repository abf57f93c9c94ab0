// The window "call": the platform's call page in a window of its own, with camera and
// microphone for the call's own origin only. One at a time: a new call reuses it. Closing
// it destroys it, resets the call indicator and tells the page "call-ended".
// Everything here runs on the main thread.
#pragma once

#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "framework/app.hpp"

namespace korvane::call {

inline constexpr std::string_view kLabel = "call";

// The window's title for a call label.
std::string title_for(std::string_view label);

// Opens or reuses the window "call" at `address` (an absolute address) with the label's
// title, then raises the call indicator. `Internal` when the window cannot be built.
Result<void> open(framework::App& app, const std::string& address, const std::string& label);

// Turns on media streams and WebRTC in the window's web view and answers its camera and
// microphone requests: granted when the page's origin is the call's, refused otherwise.
void grant_media_access(framework::Window& window);

// May a page at `page_address` use the camera and microphone of a call opened at `call_address`?
// Only when both have the same origin, and never for an opaque origin.
bool media_allowed(std::string_view page_address, std::string_view call_address);

// A close request to the window "call", as if the user had closed it; nothing without one.
void close(framework::App& app);

}  // namespace korvane::call
