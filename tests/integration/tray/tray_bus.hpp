// The desktop's side of the tray, for the tests: a StatusNotifierWatcher stand-in and a
// client that reads the item and its menu and clicks like a panel. Both use connections of
// their own to the session bus; everything runs on the test's thread, which pumps the
// default main context while it waits.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/gobj.hpp"

namespace korvane::tray::testing {

using framework::gobj_ptr;
using framework::gvariant_ptr;

// Checks done first, so an already true condition costs no wait. Otherwise it dispatches at most
// one pending main-context source without blocking, then sleeps 1 ms, and returns false once limit
// has passed (5000 ms by default).
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Opens a new connection to the session bus address, authenticating as a client and registering
// with the bus, so it gets a unique name of its own. Closing it drops only the names it owns.
inline gobj_ptr<GDBusConnection> private_connection() {
  framework::gchar_ptr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  return framework::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
}

// Owns the watcher name on its own connection and records, in call order, the service string of
// every RegisterStatusNotifierItem call.
class FakeWatcher {
 public:
  std::vector<std::string> registered;

  FakeWatcher() {
    bus_ = private_connection();
    static const char* xml =
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "</interface></node>";
    // node and vtable are static so that they outlive every registration; node is parsed once per
    // process and kept.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* invocation, gpointer data) {
          // Every method gets an empty reply. Only item registrations are recorded; host
          // registrations are accepted and dropped.
          if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const char* service = nullptr;
            // &s borrows the string from params, so it is copied into registered as a std::string.
            g_variant_get(params, "(&s)", &service);
            static_cast<FakeWatcher*>(data)->registered.emplace_back(service);
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
          // The only property, IsStatusNotifierHostRegistered, always reads true.
          return g_variant_new_boolean(TRUE);
        },
        nullptr,
        {}};
    // The object is registered before the name is requested, so a caller that sees the name
    // already finds the interface.
    g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // RequestName goes synchronously to the bus daemon, and the reply is only freed.
    gvariant_ptr reply(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "RequestName",
                                                   g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  }
  ~FakeWatcher() { stop(); }
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  // The panel goes away: its name leaves the bus.
  void stop() {
    if (!bus_) return;
    // Closing the connection takes the watcher's name off the bus. Resetting bus_ makes a second
    // stop, including the destructor's, do nothing.
    g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
    bus_ = {};
  }

 private:
  gobj_ptr<GDBusConnection> bus_;
};

class BusClient {
 public:
  std::string last_error;

  BusClient() : bus_(private_connection()) {}
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  // Calls a method and pumps the main context until it answers; null (and last_error) on failure.
  gvariant_ptr call(const std::string& dest, const std::string& path, const char* iface, const char* method,
                    GVariant* params) {
    // pending lives on this frame and the callback writes into it.
    struct Pending {
      bool done = false;
      gvariant_ptr reply;
      std::string error;
    } pending;
    g_dbus_connection_call(
        bus_.get(), dest.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          framework::GErrorSlot error;
          // The reply owns the result. On failure it stays null, and error holds the message.
          p->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
          p->error = error.message();
          p->done = true;
        },
        &pending);
    // The 6 s pump outlasts the 5 s call timeout, so the callback normally runs before call
    // returns.
    pump_until([&] { return pending.done; }, std::chrono::milliseconds(6000));
    last_error = pending.error;
    return std::move(pending.reply);
  }

  // A property of the item, the variant unwrapped.
  gvariant_ptr property(const std::string& dest, const char* name) {
    gvariant_ptr reply = call(dest, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* inner = nullptr;
    // Properties.Get answers (v). The inner value comes out as a new reference, owned by the
    // returned pointer.
    g_variant_get(reply.get(), "(v)", &inner);
    return gvariant_ptr(inner);
  }

  std::string string_property(const std::string& dest, const char* name) {
    gvariant_ptr value = property(dest, name);
    if (!value) return "<error: " + last_error + ">";
    // Expects a string property. The text is copied into the returned string before value is
    // freed.
    return g_variant_get_string(value.get(), nullptr);
  }

  std::string tooltip(const std::string& dest) {
    gvariant_ptr value = property(dest, "ToolTip");
    if (!value) return "<error: " + last_error + ">";
    const char* text = nullptr;
    // ToolTip is a structure whose child at index 2 is the title. &s borrows it, and it is copied
    // on return.
    g_variant_get_child(value.get(), 2, "&s", &text);
    return text;
  }

  // The menu's top-level entries: each item's label, "---" for a separator.
  std::vector<std::string> menu_layout(const std::string& dest) {
    std::vector<std::string> out;
    // ids_ is rebuilt on each layout read, so that clicks use the ids of the latest menu.
    ids_.clear();
    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty name list asks for
    // every property.
    const char* none[] = {nullptr};
    gvariant_ptr reply =
        call(dest, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none));
    if (!reply) return {"<error: " + last_error + ">"};
    // The reply's child 1 is the root layout (id, properties, children); its child 2 holds the
    // entries, each boxed in a variant.
    gvariant_ptr layout(g_variant_get_child_value(reply.get(), 1));
    gvariant_ptr children(g_variant_get_child_value(layout.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
      gvariant_ptr boxed(g_variant_get_child_value(children.get(), i));
      gvariant_ptr child(g_variant_get_variant(boxed.get()));
      gint32 id = 0;
      g_variant_get_child(child.get(), 0, "i", &id);
      gvariant_ptr props(g_variant_get_child_value(child.get(), 1));
      const char* type = nullptr;
      const char* label = nullptr;
      // A separator shows as "---" and gets no id, so it cannot be clicked. An entry without a
      // label becomes an empty label.
      if (g_variant_lookup(props.get(), "type", "&s", &type) && g_strcmp0(type, "separator") == 0) {
        out.emplace_back("---");
      } else {
        g_variant_lookup(props.get(), "label", "&s", &label);
        out.emplace_back(label ? label : "");
        ids_.emplace_back(out.back(), id);
      }
    }
    return out;
  }

  // Chooses the item with that label, as a panel does when the user clicks it.
  bool menu_click(const std::string& dest, const std::string& label) {
    // Reads the layout only when no id is known yet; after the menu changes, call menu_layout
    // again to get fresh ids. With duplicate labels, the first entry wins.
    if (ids_.empty()) menu_layout(dest);
    for (const auto& [text, id] : ids_) {
      if (text != label) continue;
      // Event takes the id, the event name, data and a timestamp. The click sends an int32 0 and
      // timestamp 0, and counts any non-error reply as success.
      return call(dest, "/MenuBar", "com.canonical.dbusmenu", "Event",
                  g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)) != nullptr;
    }
    last_error = "no item " + label;
    return false;
  }

 private:
  gobj_ptr<GDBusConnection> bus_;
  // The label and id of each non-separator top-level entry from the last menu_layout, in menu
  // order.
  std::vector<std::pair<std::string, gint32>> ids_;
};

}  // namespace korvane::tray::testing
