/*
 * Keeps one running instance per application identifier over the session bus. initialize registers
 * an object that answers ExecuteCallback and then asks the bus for the name. If another process
 * already owns the name, this launch sends its arguments and working directory there and ends the
 * process. In the owning process, on_call replies to each such call at once. It then posts the
 * user callback to the main thread through a Target holding the app and the plugin's callback.
 * exiting gives the name back.
 */
#include "framework/plugins/single_instance.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework::plugins {

namespace {

constexpr const char* kInterface = "fr.korvane.framework.SingleInstance";
constexpr const char* kIntrospection =
    "<node><interface name='fr.korvane.framework.SingleInstance'>"
    "<method name='ExecuteCallback'><arg type='as' name='args' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

// on_call reaches this through the registration's user data. Because it points into the plugin,
// the SingleInstance object must stay at its address for as long as the process runs.
struct Target {
  App* app;
  SingleInstance::Callback* callback;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* target = static_cast<Target*>(data);
  if (g_strcmp0(method, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown");
    return;
  }
  gchar** argv = nullptr;
  const gchar* cwd = nullptr;
  // The ^as form copies the string array, which owned frees below. The &s form points into
  // parameters, so cwd is copied into dir before the handler returns.
  g_variant_get(parameters, "(^as&s)", &argv, &cwd);
  gstrv_ptr owned(argv);
  std::vector<std::string> args;
  for (gchar** a = argv; a && *a; ++a) args.emplace_back(*a);
  std::string dir = cwd ? cwd : "";
  // The reply goes out before the callback is posted, so the sending launch's blocking call
  // returns without waiting for the callback to run.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The window operations belong to the main thread.
  post_to_main([target, args = std::move(args), dir = std::move(dir)]() mutable {
    (*target->callback)(*target->app, std::move(args), std::move(dir));
  });
}

}  // namespace

// Dots and dashes become slashes, so identifier a.b-c gives /a/b/c/SingleInstance.
std::string SingleInstance::object_path(const std::string& identifier) {
  std::string path = "/" + identifier;
  for (char& c : path)
    if (c == '.' || c == '-') c = '/';
  return path + "/SingleInstance";
}

std::expected<void, std::string> SingleInstance::initialize(App& app) {
  GErrorSlot error;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (!bus_) {
    // Without a session bus there is nobody to hand over to: run on our own.
    std::fprintf(stderr, "single instance: no session bus: %s\n", error.message().c_str());
    return {};
  }
  name_ = bus_name(app.context().identifier);
  std::string path = object_path(app.context().identifier);

  static GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  gdbus_node_info_ptr node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  auto* target = new Target{&app, &callback_};  // lives as long as the process
  // The object is registered before the name is claimed, so a launch that finds the name taken
  // also finds the object to call.
  g_dbus_connection_register_object(bus_, path.c_str(), node->interfaces[0], &vtable, target, nullptr, nullptr);

  GErrorSlot request_error;
  gvariant_ptr reply(g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name_.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, request_error.out()));
  if (!reply) return std::unexpected(request_error.message());
  guint32 result = 0;
  g_variant_get(reply.get(), "(u)", &result);
  if (result == 1 || result == 4) return {};  // primary owner (or already ours)

  // Another instance runs: hand it our arguments and leave quietly.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  for (const auto& a : app.args()) g_variant_builder_add(&args, "s", a.c_str());
  gchar_ptr cwd(g_get_current_dir());
  GErrorSlot call_error;
  gvariant_ptr done(g_dbus_connection_call_sync(bus_, name_.c_str(), path.c_str(), kInterface, "ExecuteCallback",
                                                g_variant_new("(ass)", &args, cwd.get()), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, call_error.out()));
  // std::_Exit runs no destructors or atexit handlers and leaves stdio unflushed, so the outgoing
  // bus messages and all stdio streams are flushed by hand first.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  std::fflush(nullptr);
  std::_Exit(0);
}

void SingleInstance::exiting(App&) {
  // There is nothing to release when initialize found no session bus.
  if (!bus_ || name_.empty()) return;
  // Free the name at once, so that a restarted process can claim it.
  gvariant_ptr reply(g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", name_.c_str()), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

}  // namespace korvane::framework::plugins
