// The custom scheme that serves the embedded files under App::kOrigin.
#pragma once

namespace korvane::framework {

class App;

// Registers the scheme with WebKit's default context once per process; later calls do nothing.
void register_scheme(App& app);

}  // namespace korvane::framework
