// The application handle of our small webview framework: windows by label,
// managed state by type, events to the page, exit and restart. Everything that
// touches GTK or WebKit runs on the main thread; the thread-safe entry points
// (emit, exit, restart, the Responder) hop there themselves.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <any>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_handle.hpp"
#include "framework/context.hpp"

namespace korvane::framework {

// Answers one call of the page exactly once, from any thread.
class Responder {
 public:
  struct Reply;
  Responder() = default;
  explicit Responder(std::shared_ptr<Reply> reply) : reply_(std::move(reply)) {}
  // value_json and error_json are JSON texts.
  void resolve(std::string value_json) const;
  void reject(std::string error_json) const;
  void reject_text(std::string_view message) const;

 private:
  void send(std::string envelope) const;
  std::shared_ptr<Reply> reply_;
};

// One call of an application command from the page.
struct Invocation {
  std::string command;
  nlohmann::json args;  // always an object
  Responder responder;
};

enum class WindowEventKind { CloseRequested, Destroyed };

struct WindowEvent {
  WindowEventKind kind;
  bool prevent_close = false;  // set by a CloseRequested handler to keep the window
};

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  // A local page (a path of the embedded files) gets the page bridge; a remote
  // address gets nothing.
  std::string local_page;
  std::string remote_url;
  // Extra set-up of the web view before it loads (settings, permission handlers).
  std::function<void(WebKitWebView*)> configure;
};

class Window {
 public:
  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  bool show();
  bool hide();
  bool unminimize();
  bool set_focus();
  bool close();
  bool set_title(const std::string& title);
  void navigate(const std::string& url);
  // Runs a script in the page; errors are dropped.
  void eval(const std::string& script);
  // Is the page currently shown a local page of the embedded files?
  bool showing_local_page() const;
  void on_event(std::function<void(WindowEvent&)> handler) { handlers_.push_back(std::move(handler)); }

 private:
  friend class App;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  bool has_bridge_ = false;
  std::vector<std::function<void(WindowEvent&)>> handlers_;
};

// The framework's facilities (single instance, logging, opener...). Each one
// answers the page's operations "<name>.<operation>" that the grant allows.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Runs while the application is built, in registration order.
  virtual std::expected<void, std::string> initialize(App& app) = 0;
  // A framework operation from the page; false when the plugin has no such operation.
  virtual bool handle(App&, const std::string& /*operation*/, const nlohmann::json& /*args*/, const Responder&) {
    return false;
  }
  // Called on the main thread for every window the framework creates.
  virtual void window_created(App&, Window&) {}
  // Called on the main thread once the event loop has ended, before the process
  // exits or runs itself again.
  virtual void exiting(App&) {}
};

using CommandHandler = std::function<bool(const AppHandle&, Invocation&)>;  // false: not ours
using SetupHook = std::function<std::expected<void, std::string>(const AppHandle&)>;

class App : public std::enable_shared_from_this<App> {
 public:
  const AppContext& context() const { return context_; }
  const std::vector<std::string>& args() const { return args_; }

  // Main thread only. nullptr when no window has that label.
  Window* window(std::string_view label);
  // Creates (main thread) a window; a second window with a taken label fails.
  std::expected<Window*, std::string> create_window(const WindowOptions& options);

  // Managed state, registered before the application is built, by type.
  template <class T>
  std::shared_ptr<T> state() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  template <class P>
  P* plugin() const {
    for (const auto& p : plugins_)
      if (auto* cast = dynamic_cast<P*>(p.get())) return cast;
    return nullptr;
  }

  // Delivers an event, with a JSON payload text, to every page listener of that name.
  void emit(std::string event, std::string payload_json);
  // Ends the event loop; the process exits with code (any thread).
  void exit(int code);
  // Ends the event loop, then runs the program again with the same arguments.
  void restart();

  // The origin under which the embedded files are served.
  static constexpr std::string_view kScheme = "korvane";
  static constexpr std::string_view kOrigin = "korvane://localhost";

 private:
  friend class Builder;
  friend class Bridge;
  struct Listener {
    std::uint64_t id;
    std::string window;
    std::uint64_t handler;
  };

  App() = default;
  void dispatch_call(Window& window, const nlohmann::json& message, Responder responder);
  bool handle_core(Window& window, const std::string& key, const nlohmann::json& args, const Responder& r);
  void forget_listeners(const std::string& window);
  void create_configured_windows();

  AppContext context_;
  std::vector<std::string> args_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  CommandHandler command_handler_;
  SetupHook setup_hook_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;  // main thread only
  std::uint64_t next_listener_ = 1;
  int exit_code_ = 0;
  bool restart_ = false;
  bool automation_ = false;
};

// Configures and builds the application, then runs the event loop.
class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    states_.emplace(std::type_index(typeid(T)), std::move(value));
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // Starts the plugins (a second instance exits inside this call).
  std::expected<AppHandle, std::string> build(AppContext context, int argc, char** argv);
  // Runs the event loop until exit; creates the configured windows and runs the
  // set-up hook once the loop is ready. Never returns.
  [[noreturn]] static void run(AppHandle app);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  CommandHandler handler_;
  SetupHook setup_;
};

}  // namespace korvane::framework
