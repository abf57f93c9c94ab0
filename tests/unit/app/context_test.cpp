// The application context is constant data. What is worth checking is that the build settings it carries
// can be used as they are: the version and the key as the update checker reads them, the icon as a window
// takes it, and a grant that gives the local page of "main" what it calls and nothing to any other page.
#include "app/context.hpp"

#include <gtest/gtest.h>

#include "framework/access.hpp"
#include "framework/updater/minisign.hpp"
#include "framework/updater/semver.hpp"

namespace korvane::app {
namespace {

using framework::Caller;
using framework::Verdict;

TEST(AppContext, TheUpdateCheckerCanUseItsSettings) {
  const auto ctx = build_context(nullptr);
  const auto version = framework::updater::parse_version(ctx.version);
  ASSERT_TRUE(version) << ctx.version;
  // A release carries no pre-release part: a feed's release of the same numbers must not count as newer.
  EXPECT_TRUE(version->pre_release.empty()) << ctx.version;
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  EXPECT_TRUE(ctx.updater.endpoints[0].starts_with("https://")) << ctx.updater.endpoints[0];
  const auto key = framework::updater::minisign::parse_public_key_base64(ctx.updater.public_key);
  EXPECT_TRUE(key) << key.error();
}

TEST(AppContext, TheIconHoldsEveryPixel) {
  const auto icon = build_context(nullptr).default_icon;
  ASSERT_GT(icon.width, 0);
  EXPECT_EQ(icon.rgba.size(), static_cast<std::size_t>(icon.width * icon.height * 4));
}

TEST(Grant, OnlyTheLocalPageOfMainIsGrantedAndItHasWhatItCalls) {
  const auto g = grant();
  const Caller main{"main", "main", true, ""};
  const Caller call_window{"call", "call", false, "https://ent.example.fr/visio/r1"};
  const Caller remote_main{"main", "main", false, "https://ent.example.fr/"};
  // What the page's bridge and update banner call.
  for (const char* key : {"event.listen", "event.unlisten", "resources.close", "updater.check",
                          "updater.download_and_install", "process.restart"}) {
    EXPECT_EQ(framework::check_operation(g, key, main), Verdict::Allowed) << key;
    EXPECT_EQ(framework::check_operation(g, key, call_window), Verdict::Refused) << key;
    EXPECT_EQ(framework::check_operation(g, key, remote_main), Verdict::Refused) << key;
  }
  for (const char* key : {"log.log", "window.set_title", "window.minimize", "window.set_size", "opener.open_path"})
    EXPECT_EQ(framework::check_operation(g, key, main), Verdict::Refused) << key;
  for (const auto& [key, entries] : g.allowed) {
    for (const auto& entry : entries) {
      EXPECT_TRUE(entry.local) << key;
      EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << key;
    }
  }
}

}  // namespace
}  // namespace korvane::app
