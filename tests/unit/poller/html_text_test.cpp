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

// What the page never receives (its strings come from JSON) but the native reading may: bytes that are not UTF-8
// (one U+FFFD for each maximal ill-formed sequence, as browsers decode), NUL.
TEST(HtmlToText, BytesTheTableCannotHold) {
  EXPECT_EQ(html_to_text("\xE2\x82"
                         "A"),
            "\uFFFDA");
  EXPECT_EQ(html_to_text("a\xFF"
                         "b\xF0\x9F\x98"),
            "a\uFFFDb\uFFFD");
  EXPECT_EQ(html_to_text("\xF0\x80\x80|\xED\xA0\x80|\xC0\xAF"), "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD");
  EXPECT_EQ(html_to_text(std::string("<p>a\0b</p>", 10)), "ab");
}

// Only the source's head is read: its first kHtmlTextReadBytes, cut before a character that the cut would split, and
// no further than its kHtmlTextReadTags-th tag. Whatever the nesting within them, the walk needs no deeper call stack.
TEST(HtmlToText, ReadsTheSourcesHeadAtAnyDepth) {
  std::string accents = "a";
  while (accents.size() < kHtmlTextReadBytes + 100) accents += "\u00e9";
  const std::string text = html_to_text(accents + "<p>fin</p>");
  EXPECT_EQ(text.size(), kHtmlTextReadBytes - 1);
  EXPECT_EQ(text.find("\uFFFD"), std::string::npos);
  EXPECT_EQ(text.find("fin"), std::string::npos);

  std::string tags;
  for (std::size_t i = 0; i < kHtmlTextReadTags / 2; ++i) tags += "<b>a</b>";
  EXPECT_EQ(html_to_text(tags + "<i>z</i>"), std::string(kHtmlTextReadTags / 2, 'a'));

  std::string deep;
  for (std::size_t i = 0; i < kHtmlTextReadTags / 2 - 1; ++i) deep += "<ul><li>";
  EXPECT_EQ(html_to_text(deep + "fond"), std::string(2 * (kHtmlTextReadTags / 2 - 2), ' ') + "\u2022 fond");
  std::string bold;
  for (std::size_t i = 0; i < kHtmlTextReadTags; ++i) bold += "<b>";
  EXPECT_EQ(html_to_text(bold + "gras"), "gras");
}

}  // namespace
}  // namespace korvane::poller
