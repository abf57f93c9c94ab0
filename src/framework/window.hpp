// A framework window: a GTK top-level window holding one web view. Windows are
// created, found and destroyed on the main thread only, through their App.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/reload_guard.hpp"

namespace korvane::framework {

class App;

// PageEnded: the web process that ran the window's page has ended (crashed, killed, out of
// memory). A window showing a local page loads it again on its own, unless it keeps ending
// (ReloadGuard): then only a request for it brings it back (Window::revive); any other window
// stays blank unless a handler acts.
enum class WindowEventKind { CloseRequested, Destroyed, PageEnded };

struct WindowEvent {
  WindowEventKind kind;
  bool prevent_close = false;  // set by a CloseRequested handler to keep the window
  std::string reason{};        // PageEnded: why the web process ended
};

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  // A local page (a path of the embedded files) gets the page bridge; a remote
  // address gets neither the bridge script nor the message handler.
  std::string local_page;
  std::string remote_url;
  // Extra set-up of the web view before it loads (settings, permission handlers).
  std::function<void(WebKitWebView*)> configure;
};

class Window {
 public:
  App& app() const { return *app_; }
  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  bool has_bridge() const { return has_bridge_; }
  bool show();
  bool hide();
  bool unminimize();
  bool set_focus();
  // Brings the window to the user: show, unminimize and focus, in this order.
  void present();
  // Asks the window to close, as its close button does: the close-request handlers run first
  // and may keep it (the main window hides instead); otherwise it is destroyed and its record
  // goes once the destruction is over.
  bool close();
  bool set_title(const std::string& title);
  void navigate(const std::string& url);
  // Runs a script in the page and then `done` on the main thread, once the page has run it or
  // failed to (its value and its error are dropped). `done` runs even when the window has gone
  // meanwhile: it must look the window up again by its label.
  void eval(const std::string& script, std::function<void()> done);
  // Dispatches the DOM event `name` in the page with `detail_json` (JSON text) as its detail,
  // then runs `done` as eval does.
  void dispatch_dom_event(const std::string& name, const std::string& detail_json, std::function<void()> done);
  // The window's page is asked for: by the user (the tray's icon and items, "Ouvrir Korvane"
  // included, a second launch) or by a call to answer. If the page kept ending and was not loaded
  // again, it is loaded again as at launch, with `fragment` after a "#" when one is given (where the
  // page is to start), and the guard counts its ends afresh; the window is neither shown nor hidden
  // here. True when it was.
  bool revive(std::string_view fragment = {});
  // Is the page currently shown a local page of the embedded files?
  bool showing_local_page() const;
  // Counts the documents the window has shown: a new one starts at each load and when the web
  // process ends. What a page asked for (callbacks, replies) goes to that page only.
  std::uint64_t page() const { return page_; }
  // Handlers run on the main thread, in the order they were added.
  void on_event(std::function<void(WindowEvent&)> handler) { handlers_.push_back(std::move(handler)); }

 private:
  friend class App;
  // Runs the close-request handlers; true when none of them keeps the window.
  bool may_close();
  // The web process has ended: the page's bridge state goes; then, once WebKit is done with the
  // end, the handlers run and a local page is loaded again unless the guard says it keeps ending.
  void page_ended(WebKitWebProcessTerminationReason reason);
  void after_page_ended(const char* reason);

  App* app_ = nullptr;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  bool has_bridge_ = false;
  std::string start_page_;  // the local page's address, loaded again after its process ends
  std::uint64_t page_ = 0;
  ReloadGuard reload_guard_;
  bool given_up_ = false;  // the guard stopped the reloads: the page stays down until revive()
  std::vector<std::function<void(WindowEvent&)>> handlers_;
};

}  // namespace korvane::framework
