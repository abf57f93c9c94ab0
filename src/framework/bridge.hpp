// The page bridge: the page's script (window.__korvane) and the reply-capable
// message handler through which a local page calls the native side.
#pragma once

#include <webkit2/webkit2.h>

namespace korvane::framework {

class Window;

// Adds the bridge script, for local pages of the top frame only, and the message
// handler that hands each call to the window's App.
void attach_bridge(Window& window, WebKitUserContentManager* content);

}  // namespace korvane::framework
