// The framework's own operations: events, windows and the application's identity.
#include "framework/app.hpp"

namespace korvane::framework {

namespace {

struct ListenArgs {
  std::string event;
  std::uint64_t handler = 0;
};
// Maps the page's JSON field names onto the struct; both fields must be present.
constexpr auto describe(json::Tag<ListenArgs>) {
  return json::record<ListenArgs>("ListenArgs", json::required("event", &ListenArgs::event),
                                  json::required("handler", &ListenArgs::handler));
}

struct UnlistenArgs {
  std::string event;
  std::uint64_t event_id = 0;
};
constexpr auto describe(json::Tag<UnlistenArgs>) {
  // The page sends this field as "eventId"; the struct names it event_id.
  return json::record<UnlistenArgs>("UnlistenArgs", json::required("event", &UnlistenArgs::event),
                                    json::required("eventId", &UnlistenArgs::event_id));
}

struct EmitArgs {
  std::string event;
  nlohmann::json payload;
};
constexpr auto describe(json::Tag<EmitArgs>) {
  // Only the payload may be left out, in which case the member keeps its default.
  return json::record<EmitArgs>("EmitArgs", json::required("event", &EmitArgs::event),
                                json::defaulted("payload", &EmitArgs::payload));
}

// The window an operation acts on: the one named by `label`, else the caller's.
struct WindowTarget {
  // When no label is given, the operation acts on the caller's own window.
  std::optional<std::string> label;
};
constexpr auto describe(json::Tag<WindowTarget>) {
  return json::record<WindowTarget>("WindowTarget", json::optional("label", &WindowTarget::label));
}

struct ResourceArgs {
  std::uint32_t rid = 0;
};
constexpr auto describe(json::Tag<ResourceArgs>) {
  return json::record<ResourceArgs>("ResourceArgs", json::required("rid", &ResourceArgs::rid));
}

using Done = std::expected<void, std::string>;

// A window operation that answers null, or "window not found".
template <bool (Window::*Op)()>
Done on_window(const WindowTarget& target, const AppHandle& app, const Invoker& caller) {
  // The label defaults to the window the call came from.
  Window* w = app->window(target.label.value_or(caller.window));
  // A window that exists but whose operation returns false gets the same "window not found" answer
  // as a missing one.
  if (!w || !(w->*Op)()) return std::unexpected("window not found");
  return {};
}

// Returns null for an unknown label; each reader below then answers a default value instead of an
// error.
Window* target_window(const WindowTarget& target, const AppHandle& app, const Invoker& caller) {
  return app->window(target.label.value_or(caller.window));
}

}  // namespace

void register_core_operations(Registry& r) {
  r.add("event.listen", [](const ListenArgs& a, const AppHandle& app, const Invoker& caller) {
    return app->listen(a.event, caller.window, a.handler);
  });
  r.add("event.unlisten", [](const UnlistenArgs& a, const AppHandle& app) { app->unlisten(a.event, a.event_id); });
  // The payload goes on as its JSON text, not as a parsed value.
  r.add("event.emit", [](const EmitArgs& a, const AppHandle& app) { app->emit(a.event, a.payload.dump()); });
  r.add("event.emit_to", [](const EmitArgs& a, const AppHandle& app) { app->emit(a.event, a.payload.dump()); });

  r.add("window.show", on_window<&Window::show>);
  r.add("window.hide", on_window<&Window::hide>);
  r.add("window.close", on_window<&Window::close>);
  r.add("window.set_focus", on_window<&Window::set_focus>);
  r.add("window.unminimize", on_window<&Window::unminimize>);
  r.add("window.title", [](const WindowTarget& t, const AppHandle& app, const Invoker& caller) {
    Window* w = target_window(t, app, caller);
    // An unknown window and a window with no title both answer the empty string.
    const char* title = w ? gtk_window_get_title(w->gtk()) : nullptr;
    return std::string(title ? title : "");
  });
  r.add("window.is_visible", [](const WindowTarget& t, const AppHandle& app, const Invoker& caller) {
    Window* w = target_window(t, app, caller);
    // An unknown window answers false rather than an error.
    return w && gtk_widget_get_visible(GTK_WIDGET(w->gtk()));
  });
  r.add("window.get_all_windows", [](const AppHandle& app) { return app->window_labels(); });
  r.add("window.inner_size", [](const WindowTarget& t, const AppHandle& app, const Invoker& caller) {
    Window* w = target_window(t, app, caller);
    int width = 0, height = 0;
    // An unknown window answers a size of 0 by 0.
    if (w) gtk_window_get_size(w->gtk(), &width, &height);
    return nlohmann::json{{"height", height}, {"width", width}};
  });

  // These three answer the identity fields of the AppContext given to Builder::build.
  r.add("app.name", [](const AppHandle& app) { return app->context().product_name; });
  r.add("app.version", [](const AppHandle& app) { return app->context().version; });
  r.add("app.identifier", [](const AppHandle& app) { return app->context().identifier; });

  r.add("resources.close", [](const ResourceArgs& a, const AppHandle& app) -> Done {
    // An unknown rid is reported as an error rather than ignored.
    if (!app->resources().close(a.rid)) return std::unexpected("resource not found");
    return {};
  });
}

}  // namespace korvane::framework
