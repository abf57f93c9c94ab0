// Start-up and process lifetime: configures the framework (facilities, shared
// state, command handler, set-up hook), builds the application context on a
// thread with an 8 MiB stack, then runs the event loop until the process ends.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "framework/builder.hpp"
#include "session/state.hpp"

namespace korvane::shell {

[[noreturn]] void run();

// Registers the facilities, the shared state, the commands and the set-up hook.
void configure(framework::Builder& builder);

// Work that the first screen will wait for, started as soon as this process is the running
// instance: the TLS trust store and, with a platform configured, the restore's reads (the
// keyring copy, and the platform's profile for it only when a session is saved). What they find
// is kept or deleted only when the page asks for the restore.
void warm_up(std::shared_ptr<session::SessionState> state);

// The set-up hook, run once on the main thread when the event loop is ready.
std::expected<void, std::string> setup(const framework::AppHandle& app);

// The window "main" hides instead of closing.
void main_window_event(framework::Window& window, framework::WindowEvent& event);

// A second launch: show, unminimize and focus "main", its page loaded again if it kept ending;
// its arguments are ignored.
void second_launch(framework::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace korvane::shell
