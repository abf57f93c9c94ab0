// The operations granted to the page of the window "main": the default sets of
// the core facilities, notifications, opener, process control, store and update
// checker, plus five window operations. Logging is deliberately absent.
#include <array>
#include <string_view>

#include "context.hpp"

namespace korvane::app {

namespace {

// The group counts in the comments below add up to 135, the array's size. The names are kept
// alphabetical within each group; more initialisers than 135 would not compile.
constexpr std::array<std::string_view, 135> kGranted = {
    // Application (8)
    "app.bundle_type", "app.framework_version", "app.identifier", "app.name", "app.register_listener",
    "app.remove_listener", "app.supports_multiple_windows", "app.version",
    // Events (4)
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // Images (5)
    "image.from_bytes", "image.from_path", "image.new", "image.rgba", "image.size",
    // Menus (22)
    "menu.append", "menu.create_default", "menu.get", "menu.insert", "menu.is_checked", "menu.is_enabled",
    "menu.items", "menu.new", "menu.popup", "menu.prepend", "menu.remove", "menu.remove_at", "menu.set_accelerator",
    "menu.set_as_app_menu", "menu.set_as_help_menu", "menu.set_as_window_list_menu", "menu.set_as_window_menu",
    "menu.set_checked", "menu.set_enabled", "menu.set_icon", "menu.set_text", "menu.text",
    // Notifications (16)
    "notification.batch", "notification.cancel", "notification.check_permissions", "notification.create_channel",
    "notification.delete_channel", "notification.get_active", "notification.get_pending",
    "notification.is_permission_granted", "notification.list_channels", "notification.notify",
    "notification.permission_state", "notification.register_action_types", "notification.register_listener",
    "notification.remove_active", "notification.request_permission", "notification.show",
    // Opener (2)
    "opener.open_url", "opener.reveal_item_in_dir",
    // Paths (8)
    "path.basename", "path.dirname", "path.extname", "path.is_absolute", "path.join", "path.normalize", "path.resolve",
    "path.resolve_directory",
    // Process control (2)
    "process.exit", "process.restart",
    // Resources (1)
    "resources.close",
    // Key-value store (14)
    "store.clear", "store.delete", "store.entries", "store.get", "store.get_store", "store.has", "store.keys",
    "store.length", "store.load", "store.reload", "store.reset", "store.save", "store.set", "store.values",
    // Tray (12)
    "tray.get_by_id", "tray.new", "tray.remove_by_id", "tray.set_icon", "tray.set_icon_as_template",
    "tray.set_icon_with_as_template", "tray.set_menu", "tray.set_show_menu_on_left_click", "tray.set_temp_dir_path",
    "tray.set_title", "tray.set_tooltip", "tray.set_visible",
    // Update checker (4)
    "updater.check", "updater.download", "updater.download_and_install", "updater.install",
    // Webviews (4)
    "webview.get_all_webviews", "webview.internal_toggle_devtools", "webview.position", "webview.size",
    // Windows (33)
    "window.activity_name", "window.available_monitors", "window.close", "window.current_monitor",
    "window.cursor_position", "window.get_all_windows", "window.hide", "window.inner_position", "window.inner_size",
    "window.internal_toggle_maximize", "window.is_always_on_top", "window.is_closable", "window.is_decorated",
    "window.is_enabled", "window.is_focused", "window.is_fullscreen", "window.is_maximizable", "window.is_maximized",
    "window.is_minimizable", "window.is_minimized", "window.is_resizable", "window.is_visible",
    "window.monitor_from_point", "window.outer_position", "window.outer_size", "window.primary_monitor",
    "window.scale_factor", "window.scene_identifier", "window.set_focus", "window.show", "window.theme",
    "window.title", "window.unminimize",
};

}  // namespace

// Maps each granted name to a list holding one entry, limited to local pages of the window "main".
// It then adds one global scope that limits what the opener may open.
framework::Grant grant() {
  framework::Grant g;
  // Every name in kGranted is handled the same way. To widen or narrow what the page may call,
  // edit the array, not this loop.
  for (std::string_view key : kGranted) {
    framework::GrantEntry entry;
    entry.local = true;
    // This label must match the label "main" of the only window that build_context declares.
    entry.windows = {"main"};
    // operator[] creates the list the first time a name is seen. A duplicate name in kGranted
    // would therefore add a second, identical entry under the same key, not a new key.
    g.allowed[std::string(key)].push_back(std::move(entry));
  }
  framework::Scope opener;
  // Each pattern becomes its own JSON object {"url": pattern}. Together they admit mail,
  // telephone, plain web and secure web addresses; any other scheme matches none of the four.
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
    opener.allow.push_back(nlohmann::json{{"url", pattern}});
  // emplace inserts only when the key is absent. Since g was created empty in this call, the
  // "opener" scope is always added here.
  g.global_scopes.emplace("opener", std::move(opener));
  g.app_manifest = false;
  return g;
}

}  // namespace korvane::app
