/*
 * Tables of version pairs check that parse_version reads Semantic Versioning strings, allowing one
 * leading lowercase "v", into a numeric core, dot-separated pre-release identifiers and build
 * metadata. The tests also check that <=> orders versions by the core first, then by the
 * pre-release rules, ignoring build metadata. The rejection list covers the edges of the grammar:
 * leading zeros, empty identifiers, non-ASCII text, surrounding spaces and numbers beyond 64 bits.
 */
#include "framework/updater/semver.hpp"

#include <gtest/gtest.h>

namespace korvane::framework::updater {
namespace {

TEST(Semver, PrecedenceTable) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of a <=> b
  };
  const Case cases[] = {
      {"0.1.3", "0.1.3", 0},
      {"0.1.4", "0.1.3", 1},
      {"0.1.2", "0.1.3", -1},
      {"0.2.0", "0.1.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.10", "0.1.9", 1},  // numbers, not texts
      {"v0.1.4", "0.1.4", 0},
      {"0.1.4+build.7", "0.1.4", 0},  // build metadata never counts
      {"0.1.4-beta", "0.1.4", -1},    // a pre-release comes before its release
      {"0.1.4-beta", "0.1.3", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric before alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"18446744073709551615.0.0", "18446744073709551614.9.9", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a && b);
    // Any negative or positive ordering collapses to -1 or 1, so only the sign is compared. For
    // example, 0.1.10 against 0.1.9 gives 1 because the parts compare as numbers.
    auto order = *a <=> *b;
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
  }
}

TEST(Semver, ReadsTheParts) {
  auto v = parse_version("1.2.3-rc.1+sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "sha.5114f85");
}

TEST(Semver, RefusesWhatIsNotAVersion) {
  // "18446744073709551616" is 2^64, one past the largest 64-bit value, so it must be refused
  // rather than wrapped. "V" and "vv" show that only a single lowercase "v" is allowed.
  for (const char* text : {"", "0.1", "0.1.3.4", "01.1.3", "0.1.03", "0.1.3-", "0.1.3-01", "0.1.3-a..b", "0.1.3+",
                           "0.1.3-é", " 0.1.3", "0.1.3 ", "a.b.c", "-1.0.0", "0.1.x", "18446744073709551616.0.0",
                           "V0.1.3", "vv0.1.3"}) {
    EXPECT_FALSE(parse_version(text)) << text;
  }
}

}  // namespace
}  // namespace korvane::framework::updater
