/*
 * Publishes tray icons on the session bus as StatusNotifierItem objects with a dbusmenu menu, and
 * hands the desktop's clicks and menu choices to the App's handlers. TrayIcon::create checks the
 * image, derives the paths and bus name from the serial, registers the object and builds the menu.
 * It then owns the bus name and watches for the watcher. Both of those callbacks call
 * register_with_watcher, which acts only once both flags are set. The Impl's address is the user
 * data of the vtable, the name callbacks and the menu signals; the destructor removes the bus
 * ones.
 */
#include "framework/tray.hpp"

#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <string_view>

#include "framework/app.hpp"
#include "framework/gobj.hpp"

namespace korvane::framework {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

const char* kItemIdKey = "korvane-item-id";

}  // namespace

// Reorders each RGBA pixel to ARGB for IconPixmap: bytes 10 20 30 40 become 40 10 20 30. An icon
// without a positive size, or with fewer than width × height × 4 bytes, yields an empty vector;
// bytes past that count are ignored.
std::vector<std::uint8_t> argb_pixmap(const Icon& icon) {
  std::vector<std::uint8_t> out;
  std::size_t pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < pixels * 4) return out;
  out.reserve(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = icon.rgba.data() + i * 4;
    out.insert(out.end(), {p[3], p[0], p[1], p[2]});
  }
  return out;
}

// State of one icon. title and tooltip start from the options and change through the setters. The
// zero ids mark steps not taken, which the destructor skips.
struct TrayIcon::Impl {
  App* app = nullptr;
  TrayOptions options;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  std::string bus_name;
  std::string object_path;
  std::string menu_path;
  std::vector<std::uint8_t> pixmap;
  gobj_ptr<GDBusConnection> bus;
  guint registration = 0;
  guint own_id = 0;
  guint watch_id = 0;
  bool name_owned = false;
  bool watcher_present = false;
  gobj_ptr<DbusmenuServer> menu_server;
  gobj_ptr<DbusmenuMenuitem> menu_root;

  // Builds an a(iiay) array with one entry of width, height and ARGB bytes, or an empty array when
  // empty is asked for or there is no pixmap.
  GVariant* pixmap_variant(bool empty) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (!empty && !pixmap.empty()) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.data(), pixmap.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", options.icon.width, options.icon.height, bytes);
    }
    return g_variant_builder_end(&builder);
  }

  // Answers each property named in the introspection XML. Category, Status and WindowId are fixed
  // and every icon name is empty. The overlay and attention pixmaps are always empty. The tooltip
  // carries no icon and puts its text in the third field. An unknown name gives null, which on_get
  // turns into UnknownProperty.
  GVariant* property(std::string_view name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(options.id.c_str());
    if (name == "Title") return g_variant_new_string(title.value_or("").c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmap_variant(false);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return pixmap_variant(true);
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName")
      return g_variant_new_string("");
    if (name == "ToolTip") {
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
      return g_variant_new("(sa(iiay)ss)", "", &none, tooltip.value_or("").c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(options.menu_on_left_click);
    if (name == "Menu") return g_variant_new_object_path(menu_path.c_str());
    return nullptr;
  }

  // Skipped when there is no bus or no registration. The null destination broadcasts the signal,
  // and it carries no arguments.
  void signal(const char* name) const {
    if (!bus || !registration) return;
    g_dbus_connection_emit_signal(bus.get(), nullptr, object_path.c_str(), kItemInterface, name, nullptr, nullptr);
  }

  void icon_event(MouseButton button, int x, int y) {
    if (!options.on_icon_event) return;
    // The desktop reports a finished click; the handler sees the press and the release.
    for (ButtonState state : {ButtonState::Down, ButtonState::Up}) {
      TrayIconEvent event{TrayIconEvent::Kind::Click, button, state, x, y};
      options.on_icon_event(*app, event);
    }
  }

  // Tells the watcher about the item, once the name is ours and a watcher is there.
  void register_with_watcher() {
    if (!name_owned || !watcher_present) return;
    // The first item registers by its name; further items of the process by their path.
    std::string service = object_path == "/StatusNotifierItem" ? bus_name : object_path;
    // No reply is awaited. The call is made again whenever either flag is set while the other
    // already is. With serial 1 the item registers as org.kde.StatusNotifierItem-<pid>-1; with
    // serial 2 it registers as /StatusNotifierItem/2.
    g_dbus_connection_call(bus.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", service.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
  }

  // The empty reply goes out before any handler runs. Scroll and unknown methods get the same
  // reply and do nothing. x and y are read only for the three (ii) methods, which map to the left,
  // middle and right buttons.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::string_view m(method);
    gint32 x = 0, y = 0;
    if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") g_variant_get(parameters, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (m == "Activate")
      self->icon_event(MouseButton::Left, x, y);
    else if (m == "SecondaryActivate")
      self->icon_event(MouseButton::Middle, x, y);
    else if (m == "ContextMenu")
      self->icon_event(MouseButton::Right, x, y);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                          GError** error, gpointer data) {
    GVariant* value = static_cast<Impl*>(data)->property(name);
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  // Reads the id that build_menu stored on the item. Separators carry none and are never
  // connected, and without a menu handler nothing happens.
  static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    if (self->options.on_menu_event && id) self->options.on_menu_event(*self->app, id);
  }

  // Builds the menu from options.menu, in order, under a fresh root and serves it at menu_path,
  // the path the Menu property reports. Each entry's id is copied onto its item and freed with it.
  void build_menu() {
    menu_root = adopt(dbusmenu_menuitem_new());
    for (const MenuItem& entry : options.menu) {
      auto item = adopt(dbusmenu_menuitem_new());
      if (entry.separator) {
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
        dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
        g_object_set_data_full(G_OBJECT(item.get()), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), this);
      }
      dbusmenu_menuitem_child_append(menu_root.get(), item.get());
    }
    menu_server = adopt(dbusmenu_server_new(menu_path.c_str()));
    dbusmenu_server_set_root(menu_server.get(), menu_root.get());
  }
};

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {}

// Undoes the set-up in reverse order: stop watching, give up the name, then unregister the object,
// each only if it happened. An icon made without a session bus skips all three.
TrayIcon::~TrayIcon() {
  if (!impl_) return;
  if (impl_->watch_id) g_bus_unwatch_name(impl_->watch_id);
  if (impl_->own_id) g_bus_unown_name(impl_->own_id);
  if (impl_->bus && impl_->registration) g_dbus_connection_unregister_object(impl_->bus.get(), impl_->registration);
}

const std::string& TrayIcon::id() const { return impl_->options.id; }
const std::string& TrayIcon::bus_name() const { return impl_->bus_name; }
const std::string& TrayIcon::object_path() const { return impl_->object_path; }
const std::optional<std::string>& TrayIcon::title() const { return impl_->title; }
const std::optional<std::string>& TrayIcon::tooltip() const { return impl_->tooltip; }

// An empty string is kept as no title. NewTitle is emitted on every call, whether or not the title
// changed.
void TrayIcon::set_title(std::optional<std::string> title) {
  if (title && title->empty()) title.reset();
  impl_->title = std::move(title);
  impl_->signal("NewTitle");
}

void TrayIcon::set_tooltip(std::optional<std::string> tooltip) {
  if (tooltip && tooltip->empty()) tooltip.reset();
  impl_->tooltip = std::move(tooltip);
  impl_->signal("NewToolTip");
}

std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(App& app, TrayOptions options, int serial) {
  // Needs a positive width and height and at least width × height × 4 RGBA bytes; a 16 × 16 icon
  // needs 1024.
  if (options.icon.width <= 0 || options.icon.height <= 0 ||
      options.icon.rgba.size() < static_cast<std::size_t>(options.icon.width) * options.icon.height * 4)
    return std::unexpected("the tray icon has no image");
  std::unique_ptr<TrayIcon> icon(new TrayIcon());
  Impl& d = *icon->impl_;
  d.app = &app;
  d.options = std::move(options);
  d.title = d.options.title;
  d.tooltip = d.options.tooltip;
  d.pixmap = argb_pixmap(d.options.icon);
  // Serial 1 gets the bare /StatusNotifierItem and /MenuBar. Serial 3 gets /StatusNotifierItem/3
  // and /MenuBar/3. The bus name carries the process id and the serial.
  std::string suffix = serial == 1 ? "" : "/" + std::to_string(serial);
  d.object_path = "/StatusNotifierItem" + suffix;
  d.menu_path = "/MenuBar" + suffix;
  d.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(serial);

  GErrorSlot error;
  d.bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!d.bus) {
    // Without a session bus there is no tray to show in; the icon stays as a value.
    std::fprintf(stderr, "tray: no session bus: %s\n", error.message().c_str());
    // Returned as a success: registration stays zero, so signals, the watcher and the destructor
    // never touch the bus.
    return icon;
  }
  // Shared by every icon of the process. The node info is parsed once and kept. The vtable has no
  // set_property, so each property is read-only. interfaces[0] is the only interface in the XML.
  static GDBusInterfaceVTable vtable{Impl::on_call, Impl::on_get, nullptr, {}};
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GErrorSlot register_error;
  d.registration = g_dbus_connection_register_object(d.bus.get(), d.object_path.c_str(), node->interfaces[0], &vtable,
                                                     &d, nullptr, register_error.out());
  // Nothing else is set up yet, so dropping the icon here undoes nothing.
  if (!d.registration) return std::unexpected("tray: " + register_error.message());
  d.build_menu();

  // Owning the name and seeing the watcher may come in either order. Each callback sets its flag
  // and tries to register, so registration happens when the second one arrives, and again if one
  // of them comes back. Losing the name or the watcher only clears the flag.
  d.own_id = g_bus_own_name_on_connection(
      d.bus.get(), d.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->name_owned = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<Impl*>(data)->name_owned = false; }, &d,
      nullptr);
  d.watch_id = g_bus_watch_name_on_connection(
      d.bus.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->watcher_present = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<Impl*>(data)->watcher_present = false; }, &d,
      nullptr);
  return icon;
}

TrayIcon* App::tray_by_id(std::string_view id) {
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second.get();
}

// Ids are unique per App, and a duplicate is refused before anything is built. The serial is the
// icon count plus one, so the first icon gets the bare paths. The id is copied before options
// moves into create.
std::expected<TrayIcon*, std::string> App::create_tray(TrayOptions options) {
  if (trays_.contains(options.id)) return std::unexpected("a tray icon with the id " + options.id + " exists");
  std::string id = options.id;
  auto icon = TrayIcon::create(*this, std::move(options), static_cast<int>(trays_.size()) + 1);
  if (!icon) return std::unexpected(icon.error());
  TrayIcon* raw = icon->get();
  trays_.emplace(std::move(id), std::move(*icon));
  return raw;
}

}  // namespace korvane::framework
