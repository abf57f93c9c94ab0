#include "framework/plugins/opener.hpp"

#include <filesystem>

#include "framework/access.hpp"
#include "framework/gobj.hpp"

namespace korvane::framework::plugins {

std::vector<std::vector<std::string>> opener_commands(const std::string& target) {
  return {{"xdg-open", target}, {"gio", "open", target}, {"gnome-open", target}, {"kde-open", target}};
}

bool open_with_system(const std::string& target) {
  for (auto& command : opener_commands(target)) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    GErrorSlot error;
    if (g_spawn_async(nullptr, argv.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                      nullptr, error.out()))
      return true;
  }
  return false;
}

bool link_leaves_webview(std::string_view url, bool new_window, unsigned mouse_button, unsigned modifiers) {
  bool scheme_ok = url.starts_with("http:") || url.starts_with("https:") || url.starts_with("mailto:") ||
                   url.starts_with("tel:");
  if (!scheme_ok || mouse_button != 1) return false;
  if (modifiers & (GDK_META_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return false;
  return new_window || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
}

void Opener::window_created(App&, Window& window) {
  g_signal_connect(window.webview(), "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                       return FALSE;
                     WebKitNavigationAction* action =
                         webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
                       return FALSE;
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (!uri) return FALSE;
                     if (!link_leaves_webview(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                              webkit_navigation_action_get_mouse_button(action),
                                              webkit_navigation_action_get_modifiers(action)))
                       return FALSE;
                     open_with_system(uri);
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
}

bool Opener::handle(App& app, const std::string& operation, const nlohmann::json& args, const Responder& r) {
  if (operation == "open_url") {
    std::string url = args.value("url", "");
    auto scope = app.context().grant.global_scopes.find("opener");
    if (scope == app.context().grant.global_scopes.end() || !scope_allows_url(scope->second, url)) {
      r.reject_text("Not allowed to open url " + url);
      return true;
    }
    if (open_with_system(url))
      r.resolve("null");
    else
      r.reject_text("no opener program could be started");
    return true;
  }
  if (operation == "reveal_item_in_dir") {
    std::string path = args.value("path", "");
    if (path.empty() || !std::filesystem::exists(path)) {
      r.reject_text("no such file: " + path);
      return true;
    }
    open_with_system(std::filesystem::path(path).parent_path().string());
    r.resolve("null");
    return true;
  }
  return false;
}

}  // namespace korvane::framework::plugins
