#include "call/call.hpp"

#include <cstdio>
#include <memory>

#include "events/catalogue.hpp"
#include "framework/runtime.hpp"
#include "session/state.hpp"
#include "tray/call_indicator.hpp"
#include "url/url.hpp"

namespace korvane::call {

namespace {

// The call's opening navigation: set when `open` loads the call's address, cleared when that
// navigation commits, after its redirects, and the origin where it landed is kept. Only
// that origin may use the camera and the microphone; before it is known, no page may.
const char* kOpeningKey = "korvane-call-opening";
const char* kLandedKey = "korvane-call-landed";
// The user the window belongs to, kept with the window and gone with it.
const char* kOwnerKey = "korvane-call-owner";

void belong_to(framework::Window& window, std::optional<session::Account> owner) {
  auto* kept = owner ? new session::Account(std::move(*owner)) : nullptr;
  g_object_set_data_full(
      G_OBJECT(window.gtk()), kOwnerKey, kept, +[](gpointer data) { delete static_cast<session::Account*>(data); });
}

const session::Account* owner_of(framework::Window& window) {
  return static_cast<const session::Account*>(g_object_get_data(G_OBJECT(window.gtk()), kOwnerKey));
}

// The window's user is no longer the one signed in: the call ends as if they had hung up.
void close_if_left(framework::App& app, const session::SessionState& state) {
  framework::Window* window = app.window(kLabel);
  if (!window) return;
  const session::Account* owner = owner_of(*window);
  if (owner && session::account_of(state.current()) != *owner) call::close(app);
}

void start_opening(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kLandedKey, nullptr);
  g_object_set_data(G_OBJECT(view), kOpeningKey, GINT_TO_POINTER(1));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED || !g_object_get_data(G_OBJECT(view), kOpeningKey)) return;
  g_object_set_data(G_OBJECT(view), kOpeningKey, nullptr);
  const char* landed = webkit_web_view_get_uri(view);
  g_object_set_data_full(G_OBJECT(view), kLandedKey, g_strdup(landed ? landed : ""), g_free);
}

bool is_web_address(std::string_view address) {
  auto parsed = url::parse(address);
  return parsed && call::is_web_page(*parsed);
}

// The window never leaves the web: a navigation to another scheme (a local file, the
// program's own pages, a scheme handed to another program) is dropped, in every frame.
// Frames may still hold documents made by their page (about:, data:, blob:); the top frame
// loads none of data: and blob:, whatever asked for it, and an empty about:blank is the
// most it can become besides a web page (an opaque origin, which gets no camera).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  const char* uri = nullptr;
  bool top = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    top = webkit_response_policy_decision_is_main_frame_main_resource(response);
    uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  } else {
    return FALSE;
  }
  std::string_view address = uri ? uri : "";
  const bool made_by_page =
      address.starts_with("about:") || address.starts_with("data:") || address.starts_with("blob:");
  if (is_web_address(address) || (made_by_page && !top)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Location, notifications and the rest get the web view's default answer.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const char* page = webkit_web_view_get_uri(view);
  const char* landed = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLandedKey));
  if (page && landed && media_allowed(page, landed))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void on_window_event(const framework::AppHandle& app, framework::WindowEvent& event) {
  switch (event.kind) {
    case framework::WindowEventKind::CloseRequested:  // goes ahead
      return;
    case framework::WindowEventKind::PageEnded:
      // The call's page is gone with its web process: the call ends as if the user had closed it.
      call::close(*app);
      return;
    case framework::WindowEventKind::Destroyed:
      tray::set_call_indicator(app, std::nullopt);
      events::emit(*app, events::call_ended, nullptr);
      return;
  }
}

}  // namespace

std::string title_for(std::string_view label) { return "Appel — " + std::string(label); }

bool is_web_page(const url::Url& address) { return address.scheme() == "http" || address.scheme() == "https"; }

bool media_allowed(std::string_view page_address, std::string_view landed_address) {
  auto page = url::parse(page_address);
  auto landed = url::parse(landed_address);
  if (!page || !landed) return false;
  std::string origin = landed->origin();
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

Result<void> open(framework::App& app, const std::string& address, const std::string& label,
                  std::optional<session::Account> owner) {
  if (!is_web_address(address)) return std::unexpected(AppError::internal("URL d'appel invalide: " + address));
  const std::string title = title_for(label);
  if (framework::Window* existing = app.window(kLabel)) {
    start_opening(existing->webview());
    existing->navigate(address);
    existing->set_title(title);
    existing->present();
    belong_to(*existing, std::move(owner));
  } else {
    framework::WindowOptions options;
    options.label = std::string(kLabel);
    options.title = title;
    options.width = 960;
    options.height = 640;
    options.min_width = 480;
    options.min_height = 360;
    options.remote_url = address;
    // The web view is watched before it starts loading the call's address.
    options.configure = [](WebKitWebView* view) {
      g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
      g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
      start_opening(view);
    };
    auto created = app.create_window(options);
    if (!created) return std::unexpected(AppError::internal(created.error()));
    framework::Window* window = *created;
    grant_media_access(*window);
    window->on_event([app = app.shared_from_this()](framework::WindowEvent& event) { on_window_event(app, event); });
    belong_to(*window, std::move(owner));
    window->present();
  }
  tray::set_call_indicator(app.shared_from_this(), label);
  return {};
}

void close(framework::App& app) {
  if (framework::Window* window = app.window(kLabel)) window->close();
}

void follow_sessions(const framework::AppHandle& app) {
  auto state = app->state<session::SessionState>();
  if (!state) return;
  // Held weakly: the session's watchers keep neither the application nor the state alive.
  std::weak_ptr<framework::App> weak_app = app;
  std::weak_ptr<const session::SessionState> weak_state = state;
  state->on_change([weak_app, weak_state] {
    // The window is looked at where it lives, with the session as it stands then: a call opened
    // meanwhile by whoever is signed in now is theirs, and stays.
    framework::post_to_main([weak_app, weak_state] {
      auto app = weak_app.lock();
      auto state = weak_state.lock();
      if (app && state) close_if_left(*app, *state);
    });
  });
}

}  // namespace korvane::call
