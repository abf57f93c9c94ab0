/*
 * Implements the window operations and App's side of a window's life. create_window builds the web
 * view and the GTK window. It connects GTK and WebKit signals that hand the raw Window pointer
 * back to may_close, App::window_destroyed, the page counter and page_ended. The page counter and
 * forget_listeners keep one document's listeners from reaching the next. A web process end is
 * handled in two steps: page_ended, then after_page_ended on a later main-loop turn.
 * after_page_ended reloads the local start page unless reload_guard_ refuses, and revive resumes
 * after such a refusal.
 */
#include "framework/window.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/bridge.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"
#include "framework/scheme.hpp"

namespace korvane::framework {

bool Window::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  return true;
}
bool Window::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return true;
}
bool Window::unminimize() {
  gtk_window_deiconify(window_);
  return true;
}
bool Window::set_focus() {
  gtk_window_present(window_);
  return true;
}
void Window::present() {
  show();
  unminimize();
  set_focus();
}
// Every handler gets the same event and sees the flag as earlier handlers left it. The window is
// kept when the flag is still set after the last handler.
bool Window::may_close() {
  WindowEvent event{.kind = WindowEventKind::CloseRequested};
  for (auto& h : handlers_) h(event);
  return !event.prevent_close;
}

bool Window::close() {
  // Destroying the widget emits the destroy signal, which leads to App::window_destroyed. The
  // answer is true even when a handler kept the window.
  if (may_close()) gtk_widget_destroy(GTK_WIDGET(window_));
  return true;
}
bool Window::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
  return true;
}
void Window::navigate(const std::string& url) { webkit_web_view_load_uri(webview_, url.c_str()); }

void Window::eval(const std::string& script, std::function<void()> done) {
  // The callback is moved to the heap because it must outlive this call. The completion lambda
  // takes ownership and frees it after running it.
  auto* pending = new std::function<void()>(std::move(done));
  webkit_web_view_evaluate_javascript(
      webview_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        // The error out-parameter is null and the result goes straight to adopt, so the script's
        // value and any failure are not looked at here. done runs in both cases.
        adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        (*done)();
      },
      pending);
}

void Window::dispatch_dom_event(const std::string& name, const std::string& detail_json, std::function<void()> done) {
  // The name goes through JSON encoding, so quotes in it stay inside a string literal. detail_json
  // is inserted as is. Example: "ready" with {"n":1} runs window.dispatchEvent(new
  // CustomEvent("ready", { detail: {"n":1} })).
  eval("window.dispatchEvent(new CustomEvent(" + nlohmann::json(name).dump() + ", { detail: " + detail_json + " }))",
       std::move(done));
}

bool Window::showing_local_page() const {
  // The URI is null before anything has loaded, which counts as not local.
  const char* uri = webkit_web_view_get_uri(webview_);
  return uri && is_local_address(uri);
}

namespace {

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the program ended it";
  }
  // Reached for any reason value the switch does not list.
  return "for an unknown reason";
}

}  // namespace

void Window::page_ended(WebKitWebProcessTerminationReason reason) {
  // Nothing the dead page asked for or listened to reaches the next one.
  ++page_;
  app_->forget_listeners(label_);
  // WebKit is still handling the end, on a web view that must outlive it: the window is told (and may be
  // closed or loaded again) once that is over, unless it has gone or shown another page meanwhile.
  post_to_main([app = app_->weak_from_this(), label = label_, page = page_, reason] {
    auto owner = app.lock();
    if (Window* w = owner ? owner->window_showing(Invoker{label, page}) : nullptr)
      w->after_page_ended(termination_text(reason));
    else
      g_log("korvane-framework", G_LOG_LEVEL_WARNING, "the web process of the window \"%s\" ended: %s", label.c_str(),
            termination_text(reason));
  });
}

void Window::after_page_ended(const char* reason) {
  WindowEvent event{.kind = WindowEventKind::PageEnded, .reason = reason};
  const std::string label = label_;
  App& app = *app_;
  // Label, app and handlers are copied first because a handler may close the window or add
  // handlers, and a push_back during the loop could invalidate its iterators.
  auto handlers = handlers_;
  for (auto& h : handlers) h(event);
  const bool open = app.window(label) == this;  // a handler may have closed it
  // A window without a start page, a remote one, is never reloaded here and stays blank unless a
  // handler navigates.
  if (!open || start_page_.empty()) {
    g_log("korvane-framework", G_LOG_LEVEL_WARNING, "the web process of the window \"%s\" ended: %s", label.c_str(),
          reason);
    return;
  }
  // When the guard refuses, given_up_ records it so that revive can later bring the page back.
  if (!reload_guard_.may_reload(clock().now())) {
    g_log("korvane-framework", G_LOG_LEVEL_WARNING,
          "the web process of the window \"%s\" ended: %s; it ended %zu times within %lld s, so its page is not "
          "loaded again",
          label.c_str(), reason, reload_guard_.recent_ends(), static_cast<long long>(ReloadGuard::kSpan.count()));
    given_up_ = true;
    return;
  }
  g_log("korvane-framework", G_LOG_LEVEL_WARNING, "the web process of the window \"%s\" ended: %s; loading its page again",
        label.c_str(), reason);
  navigate(start_page_);
}

bool Window::revive(std::string_view fragment) {
  // Only a page the guard gave up on is reloaded. Otherwise nothing changes and the answer is
  // false.
  if (!given_up_) return false;
  given_up_ = false;
  // The guard counts afresh, so the revived page gets its full allowance of reloads again.
  reload_guard_.clear();
  g_log("korvane-framework", G_LOG_LEVEL_MESSAGE,
        "the page of the window \"%s\" is loaded again on request, after it kept ending", label_.c_str());
  // Example: fragment "updates" loads start_page_ followed by "#updates"; an empty fragment loads
  // start_page_ itself.
  navigate(fragment.empty() ? start_page_ : start_page_ + "#" + std::string(fragment));
  return true;
}

void App::window_destroyed(Window& window) {
  WindowEvent event{.kind = WindowEventKind::Destroyed};
  // Handlers and label are copied before the handlers run, as in after_page_ended.
  auto handlers = window.handlers_;
  std::string label = window.label_;
  for (auto& h : handlers) h(event);
  forget_listeners(label);
  auto it = windows_.find(label);
  // No record under this label means nothing is left to free.
  if (it == windows_.end()) return;
  // The GTK window is gone; free our record once this signal has returned.
  auto* doomed = it->second.release();
  windows_.erase(it);
  g_idle_add(
      +[](gpointer p) -> gboolean {
        delete static_cast<Window*>(p);
        return G_SOURCE_REMOVE;
      },
      doomed);
}

std::expected<Window*, std::string> App::create_window(const WindowOptions& options) {
  // Labels are unique: a second window with an existing label is refused before anything is built.
  if (windows_.contains(options.label)) return std::unexpected("a window labelled " + options.label + " exists");
  register_scheme(*this);
  WebKitWebContext* web = webkit_web_context_get_default();

  auto window = std::make_unique<Window>();
  Window* w = window.get();
  w->app_ = this;
  w->label_ = options.label;

  auto content = adopt(webkit_user_content_manager_new());
  // Only a local page gets the bridge; has_bridge_ then also decides whether guard_frames runs
  // below.
  if (!options.local_page.empty()) {
    attach_bridge(*w, content.get());
    w->has_bridge_ = true;
  }

  // Only the window labelled "main" is marked as controlled by automation, and only when
  // automation_ is set.
  w->webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                             content.get(), "is-controlled-by-automation",
                                             automation_ && options.label == "main", nullptr));
  if (w->has_bridge_) guard_frames(*w);
  // configure runs after the bridge is attached and before any page is loaded.
  if (options.configure) options.configure(w->webview_);

  w->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window_, options.title.c_str());
  gtk_window_set_default_size(w->window_, options.width, options.height);
  // A size hint is set only when a minimum is given; a zero in the other dimension then means no
  // minimum there.
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(w->window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(w->window_), GTK_WIDGET(w->webview_));

  // Returning TRUE stops GTK's default handling, so a close request that a handler refuses leaves
  // the window in place.
  g_signal_connect(w->window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     return static_cast<Window*>(data)->may_close() ? FALSE : TRUE;
                   }),
                   w);
  // The raw pointer stays valid in these handlers because the record is deleted only after the
  // destroy signal has returned.
  g_signal_connect(w->window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->app_->window_destroyed(*win);
                   }),
                   w);
  // A new document starts with no listeners of its own.
  g_signal_connect(w->webview_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     // Only a committed load starts a new document; earlier load stages keep the
                     // page number.
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     ++win->page_;
                     win->app_->forget_listeners(win->label_);
                   }),
                   w);
  g_signal_connect(w->webview_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     static_cast<Window*>(data)->page_ended(reason);
                   }),
                   w);

  // When both a local page and a remote address are given, the local page is loaded.
  if (!options.local_page.empty()) {
    std::string page = options.local_page;
    // The path gets a leading slash: "index.html" becomes kOrigin followed by "/index.html".
    if (!page.starts_with("/")) page.insert(0, "/");
    w->start_page_ = std::string(kOrigin) + page;
    w->navigate(w->start_page_);
  } else if (!options.remote_url.empty()) {
    w->navigate(options.remote_url);
  }
  // From here the App's map owns the window; the returned pointer stays valid until the record is
  // freed after destruction.
  windows_.emplace(options.label, std::move(window));
  return w;
}

}  // namespace korvane::framework
