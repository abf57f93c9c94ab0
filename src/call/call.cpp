#include "call/call.hpp"

#include <cstdio>
#include <memory>

#include "chat_ws/call_indicator.hpp"
#include "url/url.hpp"

namespace korvane::call {

namespace {

// The address that `open` last loaded in the web view; its origin decides the media requests.
const char* kCallAddressKey = "korvane-call-address";

void remember_address(WebKitWebView* view, const std::string& address) {
  g_object_set_data_full(G_OBJECT(view), kCallAddressKey, g_strdup(address.c_str()), g_free);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Location, notifications and the rest get the web view's default answer.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const char* page = webkit_web_view_get_uri(view);
  const char* call = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kCallAddressKey));
  if (page && call && media_allowed(page, call))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void on_window_event(const framework::AppHandle& app, framework::WindowEvent& event) {
  // A close request goes ahead; only the destruction matters.
  if (event.kind != framework::WindowEventKind::Destroyed) return;
  chat_ws::set_call_indicator(app, std::nullopt);
  app->emit("call-ended", "null");
}

}  // namespace

std::string title_for(std::string_view label) { return "Appel — " + std::string(label); }

bool media_allowed(std::string_view page_address, std::string_view call_address) {
  auto page = url::parse(page_address);
  auto call = url::parse(call_address);
  if (!page || !call) return false;
  std::string origin = call->origin();
  return origin != "null" && page->origin() == origin;
}

void grant_media_access(framework::Window& window) {
  WebKitWebView* view = window.webview();
  if (!view) {
    std::fputs("[call] accès caméra/micro non configuré: la fenêtre n'a pas de vue web\n", stderr);
    return;
  }
  if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
  }
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

Result<void> open(framework::App& app, const std::string& address, const std::string& label) {
  const std::string title = title_for(label);
  if (framework::Window* existing = app.window(kLabel)) {
    remember_address(existing->webview(), address);
    existing->navigate(address);
    existing->set_title(title);
    existing->show();
    existing->unminimize();
    existing->set_focus();
  } else {
    framework::WindowOptions options;
    options.label = std::string(kLabel);
    options.title = title;
    options.width = 960;
    options.height = 640;
    options.min_width = 480;
    options.min_height = 360;
    options.remote_url = address;
    // The web view gets its media settings and its address before it starts loading.
    options.configure = [address](WebKitWebView* view) { remember_address(view, address); };
    auto created = app.create_window(options);
    if (!created) return std::unexpected(AppError::internal(created.error()));
    framework::Window* window = *created;
    grant_media_access(*window);
    window->on_event([app = app.shared_from_this()](framework::WindowEvent& event) { on_window_event(app, event); });
    window->show();
    window->set_focus();
  }
  chat_ws::set_call_indicator(app.shared_from_this(), label);
  return {};
}

void close(framework::App& app) {
  if (framework::Window* window = app.window(kLabel)) gtk_window_close(window->gtk());
}

}  // namespace korvane::call
