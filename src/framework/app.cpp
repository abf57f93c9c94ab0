#include "framework/app.hpp"

#include <atomic>

#include "framework/bridge_script.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

// ---------------------------------------------------------------------------
// Responder

struct Responder::Reply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  std::atomic<bool> answered{false};
  ~Reply() {
    // WebKit objects are released on the main thread only.
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = js;
    auto release = [r, c] {
      if (r) webkit_script_message_reply_unref(r);
      if (c) g_object_unref(c);
    };
    if (g_main_context_is_owner(g_main_context_default()))
      release();
    else
      post_to_main(release);
  }
};

void Responder::send(std::string envelope) const {
  if (!reply_ || reply_->answered.exchange(true)) return;
  auto reply = reply_;
  auto answer = [reply, envelope = std::move(envelope)] {
    JSCValue* value = jsc_value_new_from_json(reply->js, envelope.c_str());
    webkit_script_message_reply_return_value(reply->reply, value);
    g_object_unref(value);
  };
  if (g_main_context_is_owner(g_main_context_default()))
    answer();
  else
    post_to_main(std::move(answer));
}

void Responder::resolve(std::string value_json) const { send("{\"ok\":" + value_json + "}"); }
void Responder::reject(std::string error_json) const { send("{\"err\":" + error_json + "}"); }
void Responder::reject_text(std::string_view message) const { reject(nlohmann::json(message).dump()); }

// ---------------------------------------------------------------------------
// Window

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
bool Window::close() {
  gtk_widget_destroy(GTK_WIDGET(window_));
  return true;
}
bool Window::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
  return true;
}
void Window::navigate(const std::string& url) { webkit_web_view_load_uri(webview_, url.c_str()); }

void Window::eval(const std::string& script) {
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool Window::showing_local_page() const {
  const char* uri = webkit_web_view_get_uri(webview_);
  if (!uri) return false;
  std::string_view u(uri);
  return u == App::kOrigin || u.starts_with(std::string(App::kOrigin) + "/");
}

// ---------------------------------------------------------------------------
// App

Window* App::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void App::forget_listeners(const std::string& window) {
  for (auto& [event, list] : listeners_) std::erase_if(list, [&](const Listener& l) { return l.window == window; });
}

void App::emit(std::string event, std::string payload_json) {
  auto self = shared_from_this();
  post_to_main([self, event = std::move(event), payload = std::move(payload_json)] {
    auto it = self->listeners_.find(event);
    if (it == self->listeners_.end()) return;
    std::map<std::string, nlohmann::json> per_window;
    for (const auto& l : it->second) {
      auto& targets = per_window[l.window];
      if (targets.is_null()) targets = nlohmann::json::array();
      targets.push_back({l.id, l.handler});
    }
    for (const auto& [label, targets] : per_window) {
      Window* w = self->window(label);
      if (!w) continue;
      w->eval("window.__korvane && window.__korvane.__dispatch(" + nlohmann::json(event).dump() + "," + payload + "," +
              targets.dump() + ");");
    }
  });
}

void App::exit(int code) {
  auto self = shared_from_this();
  post_to_main([self, code] {
    self->exit_code_ = code;
    gtk_main_quit();
  });
}

void App::restart() {
  auto self = shared_from_this();
  post_to_main([self] {
    self->restart_ = true;
    gtk_main_quit();
  });
}

namespace {

nlohmann::json parse_message(JSCValue* value) {
  gchar_ptr text(jsc_value_to_json(value, 0));
  if (!text) return nullptr;
  return nlohmann::json::parse(text.get(), nullptr, false);
}

}  // namespace

// Every call from a page comes through here, on the main thread.
void App::dispatch_call(Window& window, const nlohmann::json& message, Responder responder) {
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder.reject_text("invalid call");
    return;
  }
  std::string cmd = message["cmd"].get<std::string>();
  nlohmann::json args = message.value("args", nlohmann::json::object());
  if (!args.is_object()) args = nlohmann::json::object();

  Caller caller{window.label(), window.label(), window.showing_local_page(), ""};
  if (!caller.local) {
    const char* uri = webkit_web_view_get_uri(window.webview());
    caller.url = uri ? uri : "";
  }

  // Framework operations carry a facility prefix; application commands never do.
  auto dot = cmd.find('.');
  if (dot != std::string::npos) {
    if (check_operation(context_.grant, cmd, caller) == Verdict::Refused) {
      responder.reject_text(cmd + " not allowed");
      return;
    }
    std::string facility = cmd.substr(0, dot), operation = cmd.substr(dot + 1);
    if (handle_core(window, cmd, args, responder)) return;
    for (const auto& p : plugins_)
      if (p->name() == facility && p->handle(*this, operation, args, responder)) return;
    responder.reject_text("Command " + cmd + " not found");
    return;
  }

  if (check_command(context_.grant, cmd, caller) == Verdict::Refused) {
    responder.reject_text(cmd + " not allowed");
    return;
  }
  Invocation invocation{cmd, std::move(args), responder};
  if (!command_handler_ || !command_handler_(shared_from_this(), invocation))
    responder.reject_text("Command " + cmd + " not found");
}

bool App::handle_core(Window& window, const std::string& key, const nlohmann::json& args, const Responder& r) {
  auto window_arg = [&]() -> Window* {
    if (args.contains("label") && args["label"].is_string()) return this->window(args["label"].get<std::string>());
    return &window;
  };
  auto done = [&](bool ok) {
    if (ok)
      r.resolve("null");
    else
      r.reject_text("window not found");
    return true;
  };

  if (key == "event.listen") {
    if (!args.contains("event") || !args["event"].is_string() || !args.contains("handler") ||
        !args["handler"].is_number_unsigned()) {
      r.reject_text("invalid args for event.listen");
      return true;
    }
    std::uint64_t id = next_listener_++;
    listeners_[args["event"].get<std::string>()].push_back({id, window.label(), args["handler"].get<std::uint64_t>()});
    r.resolve(std::to_string(id));
    return true;
  }
  if (key == "event.unlisten") {
    if (args.contains("event") && args["event"].is_string() && args.contains("eventId") &&
        args["eventId"].is_number_unsigned()) {
      auto it = listeners_.find(args["event"].get<std::string>());
      auto id = args["eventId"].get<std::uint64_t>();
      if (it != listeners_.end()) std::erase_if(it->second, [&](const Listener& l) { return l.id == id; });
    }
    r.resolve("null");
    return true;
  }
  if (key == "event.emit" || key == "event.emit_to") {
    if (!args.contains("event") || !args["event"].is_string()) {
      r.reject_text("invalid args for " + key);
      return true;
    }
    emit(args["event"].get<std::string>(), args.value("payload", nlohmann::json()).dump());
    r.resolve("null");
    return true;
  }
  if (key == "window.show") return done(window_arg() && window_arg()->show());
  if (key == "window.hide") return done(window_arg() && window_arg()->hide());
  if (key == "window.close") return done(window_arg() && window_arg()->close());
  if (key == "window.set_focus") return done(window_arg() && window_arg()->set_focus());
  if (key == "window.unminimize") return done(window_arg() && window_arg()->unminimize());
  if (key == "window.title") {
    Window* w = window_arg();
    r.resolve(nlohmann::json(w ? gtk_window_get_title(w->gtk()) : "").dump());
    return true;
  }
  if (key == "window.is_visible") {
    Window* w = window_arg();
    r.resolve(w && gtk_widget_get_visible(GTK_WIDGET(w->gtk())) ? "true" : "false");
    return true;
  }
  if (key == "window.get_all_windows") {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& [label, w] : windows_) labels.push_back(label);
    r.resolve(labels.dump());
    return true;
  }
  if (key == "window.inner_size") {
    Window* w = window_arg();
    int width = 0, height = 0;
    if (w) gtk_window_get_size(w->gtk(), &width, &height);
    r.resolve(nlohmann::json{{"height", height}, {"width", width}}.dump());
    return true;
  }
  if (key == "app.name") {
    r.resolve(nlohmann::json(context_.product_name).dump());
    return true;
  }
  if (key == "app.version") {
    r.resolve(nlohmann::json(context_.version).dump());
    return true;
  }
  if (key == "app.identifier") {
    r.resolve(nlohmann::json(context_.identifier).dump());
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Windows and their web views

namespace {

struct WebState {
  App* app = nullptr;
  bool scheme_registered = false;
};
WebState web_state;

void serve_scheme(WebKitURISchemeRequest* request, gpointer) {
  const EmbeddedAssets* assets = web_state.app ? web_state.app->context().assets : nullptr;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  bool right_host = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  std::optional<ServedFile> file;
  if (assets && right_host) file = serve(*assets, path);
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::vector<std::uint8_t>(std::move(file->bytes));
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                            bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, file->media_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

class Bridge {
 public:
  static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<Window*>(data);
    App* app = web_state.app;
    auto r = std::make_shared<Responder::Reply>();
    r->reply = webkit_script_message_reply_ref(reply);
    r->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    Responder responder(std::move(r));
    if (!app) {
      responder.reject_text("application not ready");
      return;
    }
    app->dispatch_call(*window, parse_message(value), std::move(responder));
  }
};

std::expected<Window*, std::string> App::create_window(const WindowOptions& options) {
  if (windows_.contains(options.label)) return std::unexpected("a window labelled " + options.label + " exists");
  WebKitWebContext* web = webkit_web_context_get_default();
  web_state.app = this;
  if (!web_state.scheme_registered) {
    web_state.scheme_registered = true;
    webkit_web_context_register_uri_scheme(web, std::string(kScheme).c_str(), serve_scheme, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
  }

  auto window = std::make_unique<Window>();
  Window* w = window.get();
  w->label_ = options.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!options.local_page.empty()) {
    // Only local pages of this origin get the bridge script.
    const char* allow[] = {"korvane://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvane", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvane", G_CALLBACK(Bridge::on_message), w);
    w->has_bridge_ = true;
  }

  w->webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                             content, "is-controlled-by-automation",
                                             automation_ && options.label == "main", nullptr));
  g_object_unref(content);
  if (options.configure) options.configure(w->webview_);

  w->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window_, options.title.c_str());
  gtk_window_set_default_size(w->window_, options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(w->window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(w->window_), GTK_WIDGET(w->webview_));

  g_signal_connect(w->window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     WindowEvent event{WindowEventKind::CloseRequested};
                     for (auto& h : win->handlers_) h(event);
                     return event.prevent_close ? TRUE : FALSE;
                   }),
                   w);
  g_signal_connect(w->window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     App* app = web_state.app;
                     WindowEvent event{WindowEventKind::Destroyed};
                     auto handlers = win->handlers_;
                     std::string label = win->label_;
                     for (auto& h : handlers) h(event);
                     if (app) {
                       app->forget_listeners(label);
                       auto it = app->windows_.find(label);
                       if (it != app->windows_.end()) {
                         // The GTK window is gone; free our record once this signal has returned.
                         auto* doomed = it->second.release();
                         app->windows_.erase(it);
                         g_idle_add(
                             +[](gpointer p) -> gboolean {
                               delete static_cast<Window*>(p);
                               return G_SOURCE_REMOVE;
                             },
                             doomed);
                       }
                     }
                   }),
                   w);
  // A new document starts with no listeners of its own.
  g_signal_connect(w->webview_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED && web_state.app)
                       web_state.app->forget_listeners(static_cast<Window*>(data)->label_);
                   }),
                   w);

  if (!options.local_page.empty()) {
    std::string page = options.local_page;
    if (!page.starts_with("/")) page.insert(0, "/");
    w->navigate(std::string(kOrigin) + page);
  } else if (!options.remote_url.empty()) {
    w->navigate(options.remote_url);
  }
  windows_.emplace(options.label, std::move(window));
  return w;
}

}  // namespace korvane::framework
