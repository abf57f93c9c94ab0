#include "framework/plugins/notification.hpp"

#include <gio/gio.h>

#include <memory>

#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework::plugins {

void notify(const App& app, const std::string& title, const std::string& body) {
  notify(app.context().product_name, title, body);
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

struct Pending {
  gobj_ptr<GDBusConnection> bus;
  std::string app_name, title, body;
};

// Servers that announce "body-markup" read a subset of markup in the body (bold, links,
// images): a platform's text must reach them escaped, or a room name could show a link and
// load an image. A server without it shows the body as it comes, entities included, so it
// gets the text itself. The summary is plain text for every server.
void send_notify(std::unique_ptr<Pending> p, bool body_markup) {
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string body = body_markup ? escape_markup(p->body) : p->body;
  // Fire and forget: the answer (the notification id) is of no use to us.
  g_dbus_connection_call(p->bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", p->app_name.c_str(), 0u, "", p->title.c_str(), body.c_str(),
                                       &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  gvariant_ptr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  // Without an answer the server is taken to read markup, as nearly all of them do.
  bool markup = true;
  if (reply) {
    gchar** names = nullptr;
    g_variant_get(reply.get(), "(^as)", &names);
    gstrv_ptr caps(names);
    markup = caps && g_strv_contains(caps.get(), "body-markup");
  }
  send_notify(std::move(p), markup);
}

}  // namespace

void notify(const std::string& app_name, const std::string& title, const std::string& body) {
  // The two calls run on the main thread, whose loop always runs, whatever thread asks.
  post_to_main([app_name, title, body] {
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return;
    auto* pending = new Pending{bus, app_name, title, body};
    g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities, pending);
  });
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

void send(const NotifyArgs& a, const AppHandle& app) { notify(*app, a.title, a.body); }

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
