#include "app/context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane::app {
namespace {

TEST(AppContext, IdentityWindowAndFeed) {
  auto ctx = build_context(nullptr);
  EXPECT_EQ(ctx.product_name, "korvane-desktop");
  EXPECT_EQ(ctx.version, "0.1.3");
  EXPECT_EQ(ctx.identifier, "fr.korvane.desktop");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& main = ctx.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Korvane Desktop");
  EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height), std::make_tuple(420, 640, 360, 480));
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  EXPECT_TRUE(ctx.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(ctx.updater.endpoints[0].ends_with("/discover/desktop/latest.json"));
  EXPECT_EQ(ctx.updater.public_key.size(), 152u);
  EXPECT_EQ(ctx.default_icon.rgba.size(), 4096u);
  EXPECT_EQ(ctx.default_icon.width, 32);
}

TEST(AppContext, GrantHolds135LocalMainEntriesAndNoLogging) {
  auto g = grant();
  EXPECT_EQ(g.allowed.size(), 135u);
  EXPECT_TRUE(g.denied.empty());
  EXPECT_FALSE(g.app_manifest);
  std::map<std::string, int> per_kind;
  for (const auto& [key, entries] : g.allowed) {
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_TRUE(entries[0].local);
    EXPECT_EQ(entries[0].windows, std::vector<std::string>{"main"});
    ++per_kind[key.substr(0, key.find('.'))];
  }
  const std::map<std::string, int> expected = {
      {"app", 8},   {"event", 4}, {"image", 5},   {"menu", 22},    {"notification", 16}, {"opener", 2}, {"path", 8},
      {"process", 2}, {"resources", 1}, {"store", 14}, {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 33}};
  EXPECT_EQ(per_kind, expected);
  for (const char* refused : {"log.log", "window.set_title", "window.minimize", "window.set_size", "opener.open_path"})
    EXPECT_FALSE(g.allowed.contains(refused)) << refused;
  ASSERT_TRUE(g.global_scopes.contains("opener"));
  EXPECT_EQ(g.global_scopes.at("opener").allow.size(), 4u);
}

}  // namespace
}  // namespace korvane::app
