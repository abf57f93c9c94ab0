#include "poller/html_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "test_paths.hpp"

namespace korvane::poller {
namespace {

// The table of cases that the page's reading (htmlToText) passes too: the notifications read rich text as the
// dashboard shows it.
TEST(HtmlToText, SharedTableOfCases) {
  std::ifstream in(std::string(korvane::testing::kSourceDir) + "/tests/data/rich_text_cases.json");
  ASSERT_TRUE(in) << "tests/data/rich_text_cases.json";
  const auto cases = nlohmann::json::parse(in);
  ASSERT_GE(cases.size(), 20u);
  for (const auto& c : cases)
    EXPECT_EQ(html_to_text(c.at("html").get<std::string>()), c.at("text").get<std::string>())
        << c.at("name").get<std::string>();
}

// What the page never receives (its strings come from JSON) but the native reading may: bytes that are not UTF-8,
// NUL, a nesting deeper than libxml2's own limit.
TEST(HtmlToText, BytesAndDepthTheTableCannotHold) {
  EXPECT_EQ(html_to_text(std::string("a\xFF"
                                     "b\xC3",
                                     4)),
            "a\uFFFDb\uFFFD");
  EXPECT_EQ(html_to_text(std::string("<p>a\0b</p>", 10)), "ab");
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<div><b>";
  deep += "fond";
  EXPECT_EQ(html_to_text(deep + "</b></div>fin"), "fond\nfin");
}

}  // namespace
}  // namespace korvane::poller
