/*
 * Tests read_feed, which parses an update feed against the running version and platform key: it
 * answers an error for a feed that cannot be used, an empty optional when the release is not
 * newer, and a Release otherwise. The feed helper builds a well-formed feed for a chosen version
 * and package address, so each case varies only one part.
 */
#include "framework/updater/feed.hpp"

#include <gtest/gtest.h>

namespace korvane::framework::updater {
namespace {

std::string feed(const std::string& version, const std::string& url = "https://maj.example/korvane-desktop") {
  return R"({"version":")" + version + R"(","notes":"Corrections","pub_date":"2026-12-01T09:00:00Z",
    "platforms":{"linux-x86_64":{"url":")" + url + R"(","signature":"c2ln"}}})";
}

TEST(Feed, OffersOnlyAStrictlyNewerRelease) {
  struct Case {
    std::string version;
    bool offered;
  };
  // A leading "v" is accepted; "+build" metadata does not make 0.1.3 newer; 0.1.4-beta is newer
  // than 0.1.3, while 0.1.3-rc.1 ranks below 0.1.3.
  const Case cases[] = {{"0.1.4", true},  {"0.2.0", true},        {"1.0.0", true},        {"0.1.3", false},
                        {"0.1.2", false}, {"0.1.3+build", false}, {"0.1.4-beta", true},   {"0.1.3-rc.1", false},
                        {"v0.1.4", true}, {"0.0.9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto release = read_feed(feed(c.version), "0.1.3", "linux-x86_64");
    // The outer result must hold for every case, so an older version is never treated as an error.
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->has_value(), c.offered);
  }
}

TEST(Feed, ReadsTheRelease) {
  auto release = read_feed(feed("0.1.4"), "0.1.3", "linux-x86_64");
  ASSERT_TRUE(release && *release);
  const Release& r = **release;
  EXPECT_EQ(r.version, "0.1.4");
  EXPECT_EQ(r.current_version, "0.1.3");
  EXPECT_EQ(r.date, "2026-12-01T09:00:00Z");
  EXPECT_EQ(r.notes, "Corrections");
  EXPECT_EQ(r.url, "https://maj.example/korvane-desktop");
  EXPECT_EQ(r.signature, "c2ln");
  // raw keeps the whole parsed document beside the picked fields.
  EXPECT_EQ(r.raw["platforms"]["linux-x86_64"]["signature"], "c2ln");
}

TEST(Feed, RefusesWhatCannotBeInstalled) {
  const std::string bad[] = {
      "",
      "[]",
      "{}",
      R"({"version":7})",
      R"({"version":"0.1.x"})",
      R"({"version":"0.1.4"})",                                         // no platforms
      R"({"version":"0.1.4","platforms":{"linux-aarch64":{}}})",        // not ours
      R"({"version":"0.1.4","platforms":{"linux-x86_64":{"url":"https://a/b"}}})",  // no signature
      feed("0.1.4", "http://maj.example/korvane-desktop"),               // in the clear
      feed("0.1.4", "file:///tmp/korvane-desktop"),
      feed("0.1.4", "https:///nohost"),
  };
  // Each body is refused: not an object, no version or a malformed one, no entry for this
  // platform, no signature, or a package address that is not https with a host.
  for (const auto& body : bad) EXPECT_FALSE(read_feed(body, "0.1.3", "linux-x86_64")) << body;
  // An older release needs no usable package: it is simply not offered.
  auto older = read_feed(R"({"version":"0.1.0"})", "0.1.3", "linux-x86_64");
  ASSERT_TRUE(older);
  EXPECT_FALSE(older->has_value());
}

}  // namespace
}  // namespace korvane::framework::updater
