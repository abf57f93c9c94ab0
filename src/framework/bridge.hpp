// The page bridge: the page's script (window.__korvane) and the reply-capable
// message handler through which a local page calls the native side.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace korvane::framework {

class Window;

// Adds the bridge script, for local pages of the top frame only, and the message
// handler that hands each call to the window's App. Calls that do not come through
// that script (from a sub-frame, say) are refused.
void attach_bridge(Window& window, WebKitUserContentManager* content);

// The bridge script of one window, carrying `token` (its secret) in every call.
std::string bridge_source(std::string_view token);

// Keeps the window's sub-frames to the embedded files: a frame from anywhere else is
// not loaded. For windows with the bridge, once their web view exists.
void guard_frames(Window& window);

// Is `uri` an address of the embedded files' origin?
bool is_local_address(std::string_view uri);

}  // namespace korvane::framework
