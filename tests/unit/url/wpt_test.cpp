// The web-platform-tests URL data, read at run time: every parsing case, the protocol, pathname
// and search setter cases, the host-to-ASCII cases and the UTF-8 percent-encoding cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "url/url.hpp"
#include "test_paths.hpp"

namespace korvane::url {
namespace {

using nlohmann::json;

// The data lives outside the test sources. When a file is absent, the tests that need it skip
// rather than fail.
const std::filesystem::path kDataDir = std::filesystem::path(korvane::testing::kTestDataDir) / "wpt-url";

// Returns nothing only when the file cannot be opened. Malformed JSON throws from json::parse and
// fails the test instead.
std::optional<json> load(const std::string& name) {
  std::ifstream in(kDataDir / name);
  if (!in) return std::nullopt;
  return json::parse(in);
}

// Declares var in the calling test and returns from it through GTEST_SKIP when the data is
// missing. The caller supplies the closing semicolon, and the macro must be used at statement
// level inside a TEST body.
#define LOAD_OR_SKIP(var, name)                                                             \
  const auto var = load(name);                                                              \
  if (!var)                                                                                 \
  GTEST_SKIP() << "web-platform-tests URL data not found at " << (kDataDir / name).string() \
               << " (it lives in ../shared/testdata/wpt-url beside the repository)"

// Maps a data-file attribute name to the matching Url getter. An unknown name records a failure
// but returns an empty string, so the case's other comparisons still run.
std::string getter(const Url& url, const std::string& key) {
  if (key == "href") return url.href();
  if (key == "origin") return url.origin();
  if (key == "protocol") return url.protocol();
  if (key == "username") return url.username();
  if (key == "password") return url.password();
  if (key == "host") return url.host();
  if (key == "hostname") return url.hostname();
  if (key == "port") return url.port();
  if (key == "pathname") return url.pathname();
  if (key == "search") return url.search();
  if (key == "hash") return url.hash();
  ADD_FAILURE() << "unknown attribute " << key;
  return {};
}

// The attributes a parsing case may list. Any that a case omits are not compared.
const char* const kAttributes[] = {"href",     "origin", "protocol", "username", "password", "host",
                                   "hostname", "port",   "pathname", "search",   "hash"};

// Host cases that need the Unicode 15.1 IDNA mapping table: ICU 72 (Debian 12) ships the 15.0
// table, where these code points were still disallowed or mapped otherwise. Such a case counts as a
// pass as soon as the system ICU gives the expected answer.
const std::map<std::string, std::string> kUnicodeVersionSkips = {
    {"look\u180Eout.net", "U+180E is disallowed before 15.1, ignored (default ignorable) from 15.1"},
    {"look\u206Bout.net", "U+206B is disallowed before 15.1, ignored (default ignorable) from 15.1"},
    {"\u04C0.com", "U+04C0 is disallowed before 15.1, mapped to U+04CF from 15.1"},
    {"\U0002F868.com", "U+2F868 is disallowed before 15.1, mapped to U+36FC from 15.1"},
    {"\u2183.com", "U+2183 is disallowed before 15.1, mapped to U+2184 from 15.1"},
    {"\u1E9E.com", "U+1E9E maps to \"ss\" before 15.1, to U+00DF from 15.1"},
    {"\u1E9E.foo.com", "U+1E9E maps to \"ss\" before 15.1, to U+00DF from 15.1"},
};

// Prints the counts to standard output, so the run log shows coverage even when nothing fails.
void report(const char* what, int passed, int total, int skipped) {
  std::printf("[wpt-url] %s: %d/%d pass, %d known skips\n", what, passed, total, skipped);
}

TEST(WptUrl, ParsingCases) {
  LOAD_OR_SKIP(cases, "urltestdata.json");
  int total = 0;
  int passed = 0;
  for (const auto& test : *cases) {
    // Entries that are not objects are skipped and not counted.
    if (!test.is_object()) continue;
    ++total;
    const std::string input = test["input"];
    std::optional<Url> base;
    if (!test["base"].is_null()) {
      auto parsed_base = parse(test["base"].get<std::string>());
      // A base that fails to parse stops the whole test, since every case after it would be judged
      // against nothing.
      ASSERT_TRUE(parsed_base) << "base " << test["base"];
      base = *parsed_base;
    }
    const auto url = parse(input, base ? &*base : nullptr);
    const std::string where = "input " + json(input).dump() + " base " + test["base"].dump();
    // A case marked as a failure passes only if parsing is refused, and none of its attributes are
    // checked.
    if (test.value("failure", false)) {
      EXPECT_FALSE(url) << where << " parsed as " << (url ? url->href() : "");
      passed += url ? 0 : 1;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << where << " failed: " << url.error().message();
      continue;
    }
    // ok gathers all the attribute comparisons, so a case counts as passed once and only if every
    // listed attribute matched.
    bool ok = true;
    for (const char* key : kAttributes) {
      if (!test.contains(key)) continue;
      const std::string expected = test[key];
      const std::string actual = getter(*url, key);
      EXPECT_EQ(actual, expected) << where << " attribute " << key;
      ok = ok && actual == expected;
    }
    passed += ok ? 1 : 0;
  }
  report("urltestdata.json", passed, total, 0);
  // The floor stops a truncated or wrong data file from passing with only a few cases.
  EXPECT_GT(total, 800);
}

TEST(WptUrl, ParsingCasesAlsoParseTheirOwnHref) {
  // A serialised URL must read back as itself: the serialiser and the parser agree.
  LOAD_OR_SKIP(cases, "urltestdata.json");
  for (const auto& test : *cases) {
    // Failure cases have no href to read back.
    if (!test.is_object() || test.value("failure", false)) continue;
    const std::string href = test["href"];
    const auto again = parse(href);
    ASSERT_TRUE(again) << href;
    EXPECT_EQ(again->href(), href);
  }
}

// Only the protocol, pathname and search groups run. Setter return values are ignored, and only
// the attributes listed under "expected" after the change are compared.
TEST(WptUrl, Setters) {
  LOAD_OR_SKIP(cases, "setters_tests.json");
  for (const char* attribute : {"protocol", "pathname", "search"}) {
    int total = 0;
    int passed = 0;
    for (const auto& test : (*cases)[attribute]) {
      ++total;
      auto url = parse(test["href"].get<std::string>());
      ASSERT_TRUE(url) << test["href"];
      const std::string value = test["new_value"];
      if (std::string(attribute) == "protocol") {
        url->set_protocol(value);
      } else if (std::string(attribute) == "pathname") {
        url->set_pathname(value);
      } else {
        url->set_search(value);
      }
      bool ok = true;
      for (const auto& [key, expected] : test["expected"].items()) {
        const std::string actual = getter(*url, key);
        EXPECT_EQ(actual, expected.get<std::string>())
            << attribute << " = " << json(value).dump() << " on " << test["href"] << ", attribute " << key;
        ok = ok && actual == expected.get<std::string>();
      }
      passed += ok ? 1 : 0;
    }
    report((std::string("setters_tests.json ") + attribute).c_str(), passed, total, 0);
  }
}

TEST(WptUrl, HostToAscii) {
  LOAD_OR_SKIP(cases, "toascii.json");
  int total = 0;
  int passed = 0;
  int skipped = 0;
  for (const auto& test : *cases) {
    if (!test.is_object()) continue;
    ++total;
    const std::string input = test["input"];
    const auto url = parse("https://" + input + "/x");
    // An input in the version table is checked first. Only a wrong answer is logged and counted as
    // a known skip, while a right answer falls through and counts normally.
    if (const auto skip = kUnicodeVersionSkips.find(input); skip != kUnicodeVersionSkips.end()) {
      // A null output means the input must be refused; otherwise the hostname must match it.
      const bool right = test["output"].is_null() ? !url : (url && url->hostname() == test["output"]);
      if (!right) {
        std::printf("[wpt-url] known skip %s: %s\n", json(input).dump().c_str(), skip->second.c_str());
        ++skipped;
        continue;
      }
    }
    // A null output means parsing must fail, and only then does the case pass.
    if (test["output"].is_null()) {
      EXPECT_FALSE(url) << json(input).dump() << " gave " << url->href();
      passed += url ? 0 : 1;
      continue;
    }
    const std::string output = test["output"];
    if (!url) {
      ADD_FAILURE() << json(input).dump() << " failed: " << url.error().message();
      continue;
    }
    // With no port in the address, host and hostname must both equal the output.
    EXPECT_EQ(url->host(), output) << json(input).dump();
    EXPECT_EQ(url->hostname(), output) << json(input).dump();
    EXPECT_EQ(url->pathname(), "/x") << json(input).dump();
    EXPECT_EQ(url->href(), "https://" + output + "/x") << json(input).dump();
    // Passing is judged on the full href, which also covers the path.
    passed += url->href() == "https://" + output + "/x" ? 1 : 0;
  }
  report("toascii.json", passed, total, skipped);
}

TEST(WptUrl, Utf8PercentEncoding) {
  // The query and the fragment of a UTF-8 document's URL.
  LOAD_OR_SKIP(cases, "percent-encoding.json");
  int total = 0;
  for (const auto& test : *cases) {
    // Only cases with a UTF-8 answer apply; cases without one are skipped and not counted.
    if (!test.is_object() || !test["output"].contains("utf-8")) continue;
    ++total;
    const std::string input = test["input"];
    const std::string output = test["output"]["utf-8"];
    // The same input goes into both the query and the fragment, and each must come out as the
    // expected UTF-8 encoding.
    const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url) << json(input).dump();
    EXPECT_EQ(url->search(), "?" + output) << json(input).dump();
    EXPECT_EQ(url->hash(), "#" + output) << json(input).dump();
  }
  // At least one case must run, so an empty or reshaped file cannot pass with nothing checked.
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace korvane::url
