/*
 * Hands URLs and paths to the desktop's opener programs. open_with_system tries a fixed list of
 * commands in order and stops at the first that starts; window_created hooks each window's
 * navigation policy so that qualifying link clicks go to the system instead of loading in the
 * webview. Two page operations are registered: open_url, gated by the grant's "opener" scope, and
 * reveal_item_in_dir, which opens a file's parent directory.
 */
#include "framework/plugins/opener.hpp"

#include <filesystem>

#include "framework/access.hpp"
#include "framework/gobj.hpp"

namespace korvane::framework::plugins {

std::vector<std::vector<std::string>> opener_commands(const std::string& target) {
  // Tried in this order; the target is one argv element, never passed through a shell.
  return {{"xdg-open", target}, {"gio", "open", target}, {"gnome-open", target}, {"kde-open", target}};
}

bool open_with_system(const std::string& target) {
  for (auto& command : opener_commands(target)) {
    // argv points into the strings of command, which outlives the spawn call.
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    GErrorSlot error;
    if (g_spawn_async(nullptr, argv.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                      nullptr, error.out()))
      return true;
  }
  // True means a program was started, not that it managed to open the target.
  return false;
}

bool link_leaves_webview(std::string_view url, bool new_window, unsigned mouse_button, unsigned modifiers) {
  // Only left clicks on http, https, mailto or tel links leave; Alt, Meta or Super held keeps them
  // inside. A plain left click on an https link stays, while a Ctrl click or a new-window target
  // leaves.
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
                     // Other decision types, such as responses, keep the webview's default
                     // handling.
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                       return FALSE;
                     WebKitNavigationAction* action =
                         webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     // Only user link clicks qualify; other navigations stay in the webview.
                     if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
                       return FALSE;
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (!uri) return FALSE;
                     if (!link_leaves_webview(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                              webkit_navigation_action_get_mouse_button(action),
                                              webkit_navigation_action_get_modifiers(action)))
                       return FALSE;
                     open_with_system(uri);
                     // Ignored even when no opener started, so the link never loads in the
                     // webview.
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
}

namespace {

struct OpenUrlArgs {
  std::string url;
};
constexpr auto describe(json::Tag<OpenUrlArgs>) {
  return json::record<OpenUrlArgs>("OpenUrlArgs", json::defaulted("url", &OpenUrlArgs::url));
}

struct RevealArgs {
  std::string path;
};
constexpr auto describe(json::Tag<RevealArgs>) {
  return json::record<RevealArgs>("RevealArgs", json::defaulted("path", &RevealArgs::path));
}

using Done = std::expected<void, std::string>;

// Only addresses inside the grant's opener scope leave the program.
Done open_url(const OpenUrlArgs& a, const AppHandle& app) {
  const auto& scopes = app->context().grant.global_scopes;
  auto scope = scopes.find("opener");
  // Without an "opener" scope every URL is refused.
  if (scope == scopes.end() || !scope_allows_url(scope->second, a.url))
    return std::unexpected("Not allowed to open url " + a.url);
  if (!open_with_system(a.url)) return std::unexpected("no opener program could be started");
  return {};
}

Done reveal_item_in_dir(const RevealArgs& a) {
  std::error_code ec;
  // An empty path, a missing file or an error from the check all give the same failure.
  if (a.path.empty() || !std::filesystem::exists(a.path, ec)) return std::unexpected("no such file: " + a.path);
  // Opens the parent directory without selecting the file; a failed start still returns success.
  open_with_system(std::filesystem::path(a.path).parent_path().string());
  return {};
}

}  // namespace

void Opener::operations(Registry& r) {
  r.add("opener.open_url", open_url);
  r.add("opener.reveal_item_in_dir", reveal_item_in_dir);
}

}  // namespace korvane::framework::plugins
