// The application handle of our small webview framework: windows by label,
// managed state by type, the table of what pages can call, events to the page,
// exit and restart. Everything that touches GTK or WebKit runs on the main
// thread; the thread-safe entry points (emit, exit, restart, the Responder) hop
// there themselves.
//
// What a module that adds a window needs (the call window, the tray):
//   app.create_window({.label = "call", .title = ..., .width = ..., .remote_url = ...})
//   app.window("call")            nullptr when absent; show(), set_focus(), hide(), close(), eval(script, done)
//   window->on_event(handler)      close requests and destruction
//   app.emit(name, payload_json)  to every page that listens; the program's events go through
//                                 events::emit, which writes the payload (events/catalogue.hpp)
// A command body reaches its App by taking an AppHandle parameter (registry.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/access.hpp"
#include "framework/app_context.hpp"
#include "framework/app_handle.hpp"
#include "framework/delivery.hpp"
#include "framework/managed_state.hpp"
#include "framework/plugin.hpp"
#include "framework/registry.hpp"
#include "framework/resources.hpp"
#include "framework/responder.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

namespace korvane::framework {

class App : public std::enable_shared_from_this<App> {
 public:
  const AppContext& context() const { return context_; }
  const std::vector<std::string>& args() const { return args_; }

  // Main thread only. nullptr when no window has that label.
  Window* window(std::string_view label);
  // Main thread only. The window of the page that made a call while it still shows that page;
  // nullptr once the window is gone or has loaded another (Window::page).
  Window* window_showing(const Invoker& page);
  // Labels of the open windows, in ascending order (main thread only).
  std::vector<std::string> window_labels() const;
  // Creates (main thread) a window; a second window with a taken label fails.
  std::expected<Window*, std::string> create_window(const WindowOptions& options);

  // Tray icons, main thread only: created once, alive until the process ends.
  std::expected<TrayIcon*, std::string> create_tray(TrayOptions options);
  TrayIcon* tray_by_id(std::string_view id);

  // Managed state, registered before the application is built, by type.
  template <class T>
  std::shared_ptr<T> state() const {
    return state_.get<T>();
  }

  template <class P>
  P* plugin() const {
    for (const auto& p : plugins_)
      if (auto* cast = dynamic_cast<P*>(p.get())) return cast;
    return nullptr;
  }

  const Registry& registry() const { return registry_; }

  // Every call from a page (main thread): the access check, then the registry.
  // Whatever the message holds, the call is answered once.
  void dispatch(const Caller& caller, const nlohmann::json& message, Responder responder);

  // Delivers an event, with a JSON payload text, to every page listener of that name (any thread).
  // The text is a JSON writer's: the program's own events come through events::emit.
  void emit(std::string event, std::string payload_json);
  // Delivers an event as emit does and keeps it (any thread): each page listener of that name registered
  // afterwards gets it once, on its own, so that a page loaded again hears of what is still going on.
  // The one held before under that name is replaced. Answers the ticket of release.
  std::uint64_t hold(std::string event, std::string payload_json);
  // Stops keeping the event held under that name (any thread), only while it is the one of `ticket`.
  void release(const std::string& event, std::uint64_t ticket);
  // Page listeners (main thread): listen answers the listener's id, and hands it the event held under
  // that name, if any.
  std::uint64_t listen(std::string event, std::string window, std::uint64_t handler);
  void unlisten(const std::string& event, std::uint64_t id);
  void forget_listeners(const std::string& window);

  // Calls the page callback `callback` of the page that made a call with a JSON payload
  // text (any thread): the channel of a long operation. Dropped when that page, its window
  // or the callback is gone.
  void call_back(const Invoker& page, std::uint64_t callback, std::string payload_json);
  // Answers the call `call` of the page that made it with its envelope's JSON text (any thread), when its
  // message's handler has returned: the page's bridge settles that call with it. Dropped when that page or its
  // window is gone.
  void answer(const Invoker& page, std::string call, std::string envelope_json);

  // Native objects that pages hold by id (any thread).
  ResourceTable& resources() { return resources_; }

  // The program's file as it was when the process started: a restart runs it again,
  // even when an update has replaced it since.
  const std::filesystem::path& executable() const { return executable_; }

  // Ends the event loop; the process exits with code (any thread).
  void exit(int code);
  // Ends the event loop, then runs the program again with the same arguments.
  void restart();

  // The origin under which the embedded files are served.
  static constexpr std::string_view kScheme = "korvane";
  static constexpr std::string_view kOrigin = "korvane://localhost";

 private:
  friend class Builder;
  App() = default;
  void create_configured_windows();
  void window_destroyed(Window& window);
  // Puts a message in the pages' mailbox (any thread); the first one since the last delivery schedules
  // the next.
  void post(PageMessage message);
  // Hands the pages what the mailbox holds, unless the last delivery is still running (main thread).
  void deliver();
  static void quit_loop();

  AppContext context_;
  std::vector<std::string> args_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  ManagedState state_;
  Registry registry_;
  std::function<std::expected<void, std::string>(const AppHandle&)> setup_hook_;
  std::function<void()> exit_hook_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  ListenerTable listeners_;  // main thread only
  PageMailbox mailbox_;      // events and callbacks on their way to the pages
  struct Held {
    std::uint64_t ticket;
    std::string payload_json;
  };
  std::mutex held_mutex_;
  std::map<std::string, Held, std::less<>> held_;  // by event name
  std::uint64_t next_ticket_ = 1;                  // under held_mutex_
  int delivering_ = 0;       // evaluations of the last delivery still running (main thread only)
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;  // main thread only
  std::uint64_t next_listener_ = 1;
  int exit_code_ = 0;
  bool restart_ = false;
  bool automation_ = false;
  ResourceTable resources_;
  std::filesystem::path executable_;
};

// The framework's own operations (events, windows, application identity).
void register_core_operations(Registry& registry);

}  // namespace korvane::framework
