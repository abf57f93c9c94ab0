// The window "call": the platform's call page in a window of its own, with camera and
// microphone for the origin where the call's address landed, after its redirects, and for
// no other. It shows web pages only (http and https). One at a time: a new call reuses it.
// Closing it destroys it, resets the call indicator and tells the page "call-ended". It
// belongs to the user who opened it, and closes so when that user leaves.
// Everything here runs on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "framework/app.hpp"
#include "session/records.hpp"
#include "url/url.hpp"

namespace korvane::call {

inline constexpr std::string_view kLabel = "call";

// The window's title for a call label.
std::string title_for(std::string_view label);

// Is this a web page (http or https), the only kind of address the window "call" shows?
bool is_web_page(const url::Url& address);

// Opens or reuses the window "call" at `address` (an absolute address) with the label's
// title, then raises the call indicator. `Internal` when the window cannot be built or the
// address is not a web page. The window belongs to `owner`, the user whose call it shows
// (without one, to nobody: it stays whoever signs in or out).
Result<void> open(framework::App& app, const std::string& address, const std::string& label,
                  std::optional<session::Account> owner = std::nullopt);

// Turns on media streams and WebRTC in the window's web view and answers its camera and
// microphone requests: granted when the page's origin is the one the call landed on,
// refused otherwise (and while the call's address is still loading).
void grant_media_access(framework::Window& window);

// May a page at `page_address` use the camera and microphone of a call whose opening
// navigation landed at `landed_address`? Only when both have the same origin, and never for
// an opaque origin.
bool media_allowed(std::string_view page_address, std::string_view landed_address);

// A close request to the window "call", as if the user had closed it; nothing without one.
void close(framework::App& app);

// From now on, after each change of the application's SessionState, the window "call" closes as
// if its user had hung up when the user it belongs to is no longer the one signed in (a sign-out,
// a keyring copy that the platform refuses, another user's session), so that nobody who comes
// next finds it. A restore of the same user's session (each page load) keeps it. Called once.
void follow_sessions(const framework::AppHandle& app);

}  // namespace korvane::call
