// The real table that the build made from the front end.
#include <gtest/gtest.h>

#include <set>

#include "framework/assets.hpp"

namespace korvane::generated {
// Both come from the build, so the test checks the table actually linked into the program rather
// than a fixture.
extern const framework::EmbeddedTable kEmbeddedTable;
extern const char* const kScriptHash;
}  // namespace korvane::generated

namespace korvane::framework {
namespace {

TEST(EmbeddedTable, HoldsTheFrontEndAndFindsEveryKey) {
  EmbeddedAssets assets(generated::kEmbeddedTable, generated::kScriptHash);
  auto files = assets.list();
  EXPECT_EQ(files.size(), 39u);
  std::set<const std::uint8_t*> distinct;
  for (const auto& f : files) {
    distinct.insert(f.compressed.data());
    ASSERT_TRUE(assets.get(f.key)) << f.key;
  }
  // 39 keys but 38 distinct compressed buffers: two keys point at one buffer, which the logo
  // comparison below also checks.
  EXPECT_EQ(distinct.size(), 38u);  // one logo shares the engine's default logo
  // The root path serves the HTML page, which must contain the root element.
  auto page = serve(assets, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->media_type, "text/html");
  std::string html(page->bytes.begin(), page->bytes.end());
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  for (const auto& f : files) {
    std::string key(f.key);
    // Each file under /assets/ is served as JavaScript or CSS by its extension, and the page must
    // name it.
    if (key.starts_with("/assets/")) {
      auto served = serve(assets, key);
      EXPECT_EQ(served->media_type, key.ends_with(".js") ? "text/javascript" : "text/css") << key;
      EXPECT_NE(html.find(key), std::string::npos) << "the page refers to " << key;
    }
  }
  EXPECT_EQ(assets.get("/ent/platforms/vardel.svg"), assets.get("/ent/platforms/essonnia.svg"));
  EXPECT_EQ(std::string(generated::kScriptHash).size(), 53u);
}

}  // namespace
}  // namespace korvane::framework
