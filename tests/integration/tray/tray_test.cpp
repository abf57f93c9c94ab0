// The tray icon on a private session bus, seen from the desktop's side: a stand-in
// StatusNotifierWatcher receives the registration, the test reads the item's properties,
// walks the menu's layout and sends clicks through D-Bus like a panel would. A window
// "main" with a small page records the navigation event it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "framework/builder.hpp"
#include "session/state.hpp"
#include "tray/tray.hpp"
#include "tray_bus.hpp"

namespace korvane::tray {
namespace {

using framework::gvariant_ptr;
using testing::BusClient;
using testing::FakeWatcher;
using testing::pump_until;

// The page of the test's window "main": the route of the last navigation event becomes its
// title, with whether the page was visible when the event came.
constexpr const char* kPage =
    "data:text/html,<script>window.addEventListener('korvane-desktop://navigate',"
    "e=>{document.title=e.detail+' '+document.visibilityState})</script>";

class TrayOnBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("KORVANE_PRIVATE_SESSION_BUS")) return;
    static std::string config_home = [] {
      char pattern[] = "/tmp/korvane-tray-XXXXXX";
      return std::string(mkdtemp(pattern));
    }();
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    if (!gtk_init_check(nullptr, nullptr)) return;
    framework::Builder builder;
    builder.manage(std::make_shared<session::SessionState>());
    framework::AppContext context;
    context.product_name = "korvane-desktop";
    context.identifier = "fr.korvane.desktop.tests";
    context.default_icon = app::default_icon();
    auto built = builder.build(std::move(context), 0, nullptr);
    ASSERT_TRUE(built.has_value()) << built.error();
    app_ = *built;
    framework::WindowOptions main;
    main.label = "main";
    main.title = "main";
    main.remote_url = kPage;
    auto window = app_->create_window(main);
    ASSERT_TRUE(window.has_value()) << window.error();
    ASSERT_TRUE(testing::pump_until([&] {
      return !webkit_web_view_is_loading((*window)->webview()) && webkit_web_view_get_uri((*window)->webview());
    })) << "the page did not load";
    // No watcher yet: the icon waits for one without failing.
    auto tray = build(app_);
    ASSERT_TRUE(tray.has_value()) << tray.error();
  }

  void SetUp() override {
    if (!std::getenv("KORVANE_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs the private bus of with-session-bus.sh";
    ASSERT_TRUE(app_) << "no display or no application";
  }

  static framework::TrayIcon& icon() { return *app_->tray_by_id(kTrayId); }
  static framework::Window& main_window() { return *app_->window("main"); }
  static bool main_visible() { return gtk_widget_get_visible(GTK_WIDGET(main_window().gtk())); }
  static std::string page_title() {
    const char* title = webkit_web_view_get_title(main_window().webview());
    return title ? title : "";
  }

  static framework::AppHandle app_;
  BusClient client_;
};

framework::AppHandle TrayOnBus::app_;

TEST_F(TrayOnBus, RegistersWithEachWatcherThatAppears) {
  FakeWatcher first;
  ASSERT_TRUE(pump_until([&] { return first.registered.size() == 1; })) << "no registration";
  EXPECT_EQ(first.registered[0], icon().bus_name());
  first.stop();

  // A restarted panel gets the icon back.
  FakeWatcher second;
  ASSERT_TRUE(pump_until([&] { return second.registered.size() == 1; })) << "no registration after a restart";
  EXPECT_EQ(second.registered[0], icon().bus_name());
}

TEST_F(TrayOnBus, PropertiesDescribeTheIcon) {
  gvariant_ptr all = client_.call(icon().bus_name(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                                  g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(all, nullptr) << client_.last_error;
  gvariant_ptr owned_props(g_variant_get_child_value(all.get(), 0));
  GVariant* props = owned_props.get();
  auto text = [&](const char* name) {
    gvariant_ptr v(g_variant_lookup_value(props, name, G_VARIANT_TYPE_STRING));
    return std::string(v ? g_variant_get_string(v.get(), nullptr) : "<missing>");
  };
  EXPECT_EQ(text("Id"), "main-tray");
  EXPECT_EQ(text("Title"), "");
  EXPECT_EQ(text("Status"), "Active");
  gboolean is_menu = TRUE;
  EXPECT_TRUE(g_variant_lookup(props, "ItemIsMenu", "b", &is_menu));
  EXPECT_FALSE(is_menu) << "a left click must arrive as Activate";
  const char* menu_path = nullptr;
  EXPECT_TRUE(g_variant_lookup(props, "Menu", "&o", &menu_path));
  EXPECT_STREQ(menu_path, "/MenuBar");

  gvariant_ptr tooltip(g_variant_lookup_value(props, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)")));
  ASSERT_NE(tooltip, nullptr);
  const char* tip_title = nullptr;
  g_variant_get_child(tooltip.get(), 2, "&s", &tip_title);
  EXPECT_STREQ(tip_title, "Korvane Desktop");

  // The application icon, pixel for pixel, as ARGB in network byte order.
  gvariant_ptr pixmaps(g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)")));
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  gint32 width = 0, height = 0;
  GVariant* pixels = nullptr;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &pixels);
  gvariant_ptr bytes(pixels);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  gsize n = 0;
  auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &n, 1));
  auto rgba = app::default_icon().rgba;
  ASSERT_EQ(n, rgba.size());
  for (std::size_t i = 0; i < n; i += 4) {
    ASSERT_EQ(data[i], rgba[i + 3]) << "alpha of pixel " << i / 4;
    ASSERT_EQ(data[i + 1], rgba[i]) << "red of pixel " << i / 4;
    ASSERT_EQ(data[i + 2], rgba[i + 1]);
    ASSERT_EQ(data[i + 3], rgba[i + 2]);
  }
}

TEST_F(TrayOnBus, MenuLayoutIsExported) {
  auto entries = client_.menu_layout(icon().bus_name());
  EXPECT_EQ(entries, (std::vector<std::string>{"Ouvrir Korvane", "Tableau de bord", "Messagerie", "---",
                                               "Paramètres", "---", "Quitter"}));
}

TEST_F(TrayOnBus, MenuItemsAndLeftClickShowMainOnTheirRoute) {
  const std::string bus = icon().bus_name();
  // "Paramètres" while the window is hidden: shown on the settings screen, the page
  // having received the route before the window became visible.
  main_window().hide();
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_TRUE(client_.menu_click(bus, "Paramètres")) << client_.last_error;
  ASSERT_TRUE(pump_until([] { return main_visible(); }));
  EXPECT_TRUE(pump_until([] { return page_title() == "/settings hidden"; })) << page_title();

  ASSERT_TRUE(client_.menu_click(bus, "Messagerie")) << client_.last_error;
  EXPECT_TRUE(pump_until([] { return page_title() == "/chat visible"; })) << page_title();

  // A left click (Activate) while hidden: the dashboard.
  main_window().hide();
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_NE(client_.call(bus, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                         g_variant_new("(ii)", 0, 0)),
            nullptr);
  ASSERT_TRUE(pump_until([] { return main_visible(); }));
  EXPECT_TRUE(pump_until([] { return page_title() == "/ hidden"; })) << page_title();

  // A right or middle click never shows the window.
  main_window().hide();
  client_.call(bus, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 0, 0));
  client_.call(bus, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
               g_variant_new("(ii)", 0, 0));
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(main_visible());
}

TEST_F(TrayOnBus, TitleAndTooltipChangesReachTheBus) {
  icon().set_title("📞");
  icon().set_tooltip("Appel en cours — Classe");
  EXPECT_EQ(client_.string_property(icon().bus_name(), "Title"), "📞");
  EXPECT_EQ(client_.tooltip(icon().bus_name()), "Appel en cours — Classe");
  icon().set_title(std::nullopt);
  icon().set_tooltip("Korvane Desktop");
  EXPECT_EQ(client_.string_property(icon().bus_name(), "Title"), "");
  EXPECT_EQ(client_.tooltip(icon().bus_name()), "Korvane Desktop");
}

}  // namespace
}  // namespace korvane::tray
