/*
 * Tests the embedded asset table: how a request path maps to a file key, how serving falls back to
 * the root page, how media types come from an extension or from content, and how a broken brotli
 * stream is rejected. The fixture builds a table as the generator does, from brotli-compressed
 * entries plus a slot array indexed by a seeded hash. It retries new seeds until no two keys share
 * a slot.
 */
#include "framework/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

namespace korvane::framework {
namespace {

std::vector<std::uint8_t> compress(const std::string& s) {
  // Room for the worst-case compressed size plus a margin; the encoder writes the real size back
  // into size, and the buffer is trimmed to it.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(s.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                        reinterpret_cast<const std::uint8_t*>(s.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A small table built the way the generator builds it.
class Fixture {
 public:
  explicit Fixture(std::map<std::string, std::string> files) {
    for (auto& [k, v] : files) {
      keys_.push_back(k);
      blobs_.push_back(compress(v));
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], blobs_[i]});
    // Sixteen slots, so n - 1 masks the low four bits of the hash; this only works because n is a
    // power of two, and it limits the fixture to sixteen files.
    std::size_t n = 16;
    for (seed_ = 0;; ++seed_) {
      // -1 marks an empty slot. Finding an index already in a slot means two keys collide under
      // this seed, so the outer loop tries the next seed until one places every key alone.
      slots_.assign(n, -1);
      bool clash = false;
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        auto& s = slots_[asset_hash(keys_[i], seed_) & (n - 1)];
        clash |= s >= 0;
        s = static_cast<std::int16_t>(i);
      }
      if (!clash) break;
    }
  }
  EmbeddedAssets assets() const { return EmbeddedAssets({entries_, slots_, seed_}, "'sha256-x'"); }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<EmbeddedFile> entries_;
  std::vector<std::int16_t> slots_;
  std::uint32_t seed_ = 0;
};

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

TEST(EmbeddedFiles, RequestPathRules) {
  struct Case {
    const char* request;
    const char* file;
  };
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/ent/logo.svg/", "ent/logo.svg"},
      {"/caf%C3%A9", "café"},
      {"/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
      {"/%2Fdouble", "/double"},
      {"/50%", "50%"},
  };
  // Trailing slashes are dropped and an empty or root path means index.html. Percent escapes are
  // decoded, with an invalid UTF-8 byte replaced by U+FFFD. An encoded slash becomes a plain
  // character, and a lone % stays literal.
  for (const auto& c : cases) EXPECT_EQ(request_path_to_file(c.request), c.file) << c.request;
}

TEST(EmbeddedFiles, ServingFallsBackToThePage) {
  Fixture f({{"/index.html", "<!doctype html><p>page"},
             {"/about.html", "<!doctype html>about"},
             {"/docs/index.html", "<!doctype html>docs"},
             {"/assets/app.js", "console.log(1)"},
             {"/ent/a.png", "\x89PNG...."}});
  auto assets = f.assets();
  struct Case {
    const char* request;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/", "<!doctype html><p>page", "text/html"},
      {"/assets/app.js", "console.log(1)", "text/javascript"},
      {"/about", "<!doctype html>about", "text/html"},
      {"/docs/", "<!doctype html>docs", "text/html"},
      {"/ent/a.png", "\x89PNG....", "image/png"},
      // Keys are exact: another letter case is another path, answered with the page.
      {"/ent/A.PNG", "<!doctype html><p>page", "text/html"},
      {"/missing/logo.svg", "<!doctype html><p>page", "text/html"},
  };
  // Extensionless paths resolve to their .html file or to a directory's index.html. Any other
  // unknown path is served the root page instead of failing.
  for (const auto& c : cases) {
    auto served = serve(assets, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(text(served->bytes), c.body) << c.request;
    EXPECT_EQ(served->media_type, c.type) << c.request;
  }
  // get looks up exact keys only, without the page fallback that serve applies.
  EXPECT_FALSE(assets.get("/nothing"));
  EXPECT_EQ(assets.script_hashes("/index.html"), std::vector<std::string>{"'sha256-x'"});
}

TEST(EmbeddedFiles, MediaTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html"},   {"/a.js", "text/javascript"}, {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"}, {"/a.png", "image/png"},      {"/a.webp", "image/webp"},
  };
  for (auto [key, type] : cases) EXPECT_EQ(media_type_of(key, {}), type) << key;
  // Sixteen bytes holding a RIFF header with the WEBP tag at offset 8; with no extension in the
  // key, the type is taken from these bytes.
  const std::string webp("RIFF\0\0\0\0WEBPVP8 ", 16);
  EXPECT_EQ(media_type_of("/noext", std::span(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size())),
            "image/webp");
}

TEST(EmbeddedFiles, DamagedStreamIsNotAFile) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(brotli_decompress(junk));
}

}  // namespace
}  // namespace korvane::framework
