#include "framework/plugins/notification.hpp"

#include <gio/gio.h>

#include "framework/gobj.hpp"

namespace korvane::framework::plugins {

void notify(const std::string& app_name, const std::string& title, const std::string& body) {
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return;
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Fire and forget: the answer (the notification id) is of no use to us.
  g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), body.c_str(),
                                       &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

namespace {

struct NotifyArgs {
  std::string title;
  std::string body;
};
constexpr auto describe(json::Tag<NotifyArgs>) {
  return json::record<NotifyArgs>("NotifyArgs", json::defaulted("title", &NotifyArgs::title),
                                  json::defaulted("body", &NotifyArgs::body));
}

void send(const NotifyArgs& a, const AppHandle& app) { notify(app->context().product_name, a.title, a.body); }

}  // namespace

// Showing notifications needs no permission on this desktop.
void Notification::operations(Registry& r) {
  r.add("notification.is_permission_granted", [] { return true; });
  r.add("notification.request_permission", [] { return std::string("granted"); });
  r.add("notification.permission_state", [] { return std::string("granted"); });
  r.add("notification.notify", send);
  r.add("notification.show", send);
}

}  // namespace korvane::framework::plugins
