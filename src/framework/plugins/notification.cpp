#include "framework/plugins/notification.hpp"

#include <gio/gio.h>

namespace korvane::framework::plugins {

void notify(const std::string& app_name, const std::string& title, const std::string& body) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Fire and forget: the answer (the notification id) is of no use to us.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), body.c_str(),
                                       &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

bool Notification::handle(App& app, const std::string& operation, const nlohmann::json& args, const Responder& r) {
  if (operation == "is_permission_granted") {
    r.resolve("true");
    return true;
  }
  if (operation == "request_permission" || operation == "permission_state") {
    r.resolve("\"granted\"");
    return true;
  }
  if (operation == "notify" || operation == "show") {
    auto text = [&](const char* key) {
      return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
    };
    notify(app.context().product_name, text("title"), text("body"));
    r.resolve("null");
    return true;
  }
  return false;
}

}  // namespace korvane::framework::plugins
