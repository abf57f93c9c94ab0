// get_ent_theme against the local platform: whatever the platform does, the answer is a
// theme; only a theme file that reads fills the colours.
#include <gtest/gtest.h>

#include "commands/theme.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"
#include "support/platform_test.hpp"

namespace korvane {
namespace {

using nlohmann::json;

class EntTheme : public testing::PlatformTest {
 protected:
  // Runs get_ent_theme to its end and parses the written answer back into JSON. Object comparison
  // then ignores key order, unlike WritesAllFiveKeysInOrder, which compares the written text.
  json theme(const std::string& server_url) {
    return json::parse(korvane::json::write(testing::run(commands::get_ent_theme({server_url}))));
  }
  // A null pointer gives a null colour. The arguments come as skin, header, sider, primary,
  // secondary, which is not the key order of the result.
  static json colours(const char* skin, const char* h, const char* s, const char* p, const char* c) {
    auto v = [](const char* x) { return x ? json(x) : json(nullptr); };
    return {{"headerColor", v(h)}, {"primaryColor", v(p)}, {"secondaryColor", v(c)}, {"siderColor", v(s)},
            {"skin", v(skin)}};
  }
  void set_skin(const json& answer) { platform().control("PUT", "/data/skin", answer); }
  void set_theme(const std::string& skin, const json& file) {
    platform().control("PUT", "/data/theme?skin=" + skin, file);
  }
  // Posts the answer description with its path merged in, e.g. {"status":404,"path":"/skin"}.
  void override_path(const std::string& path, const json& answer) {
    json o = answer;
    o["path"] = path;
    platform().control("POST", "/overrides", o);
  }
  std::size_t asked(const std::string& path) { return platform().requests(path).size(); }
  // Counts the requests under /assets/themes/ for any skin, so that a case can check that no theme
  // file was asked for.
  std::size_t theme_requests() { return platform().control("GET", "/requests?pathPrefix=/assets/themes/").size(); }
};

// The expected answer when no skin is known: all five keys present and all null.
const json kEmpty = {{"headerColor", nullptr}, {"primaryColor", nullptr}, {"secondaryColor", nullptr},
                     {"siderColor", nullptr}, {"skin", nullptr}};

TEST_F(EntTheme, WritesAllFiveKeysInOrder) {
  set_skin({{"skin", "bleu"}});
  set_theme("bleu", {{"headerColor", "#111"}, {"siderColor", "#222"}, {"primaryColor", "#333"},
                     {"secondaryColor", "#444"}});
  auto answer = testing::run(commands::get_ent_theme({platform().http_url()}));
  EXPECT_EQ(korvane::json::write(answer),
            R"({"skin":"bleu","headerColor":"#111","siderColor":"#222","primaryColor":"#333","secondaryColor":"#444"})");
}

TEST_F(EntTheme, NoSkinMeansAnEmptyThemeAndNoThemeRequest) {
  struct Case {
    const char* what;
    json skin_override;  // an override of "/skin", or a stored answer under "answer"
  };
  const Case cases[] = {
      {"401", {{"status", 401}}},
      {"404", {{"status", 404}}},
      {"a redirect", {{"status", 302}, {"headers", {{"location", "/ailleurs"}}}}},
      {"not JSON", {{"status", 200}, {"body", "pas du json"}}},
      {"204 without a body", {{"status", 204}}},
      {"an empty skin", {{"answer", {{"skin", ""}}}}},
      {"a null skin", {{"answer", {{"skin", nullptr}}}}},
      {"no skin key", {{"answer", json::object()}}},
      {"a dropped connection", {{"drop", true}}},
  };
  // Each case starts from a reset platform, so the request counts below cover that case alone.
  for (const auto& c : cases) {
    platform().reset();
    // Cases with an "answer" key store a skin reply; the others replace the /skin response.
    if (c.skin_override.contains("answer"))
      set_skin(c.skin_override["answer"]);
    else
      override_path("/skin", c.skin_override);
    EXPECT_EQ(theme(platform().http_url()), kEmpty) << c.what;
    // Exactly one /skin request per case, the 302 redirect included.
    EXPECT_EQ(asked("/skin"), 1u) << c.what;
    EXPECT_EQ(theme_requests(), 0u) << c.what;
  }
}

TEST_F(EntTheme, ASkinWithoutReadableColoursKeepsTheSkin) {
  struct Case {
    const char* what;
    json theme_override;
  };
  const Case cases[] = {
      {"404", {{"status", 404}}},
      {"not JSON", {{"status", 200}, {"body", "<html>"}}},
      {"a colour given as a number", {{"status", 200}, {"body", {{"headerColor", 12}}}}},
      {"a dropped connection", {{"drop", true}}},
  };
  for (const auto& c : cases) {
    platform().reset();
    set_skin({{"skin", "vert"}});
    override_path("/assets/themes/vert/dashboard.json", c.theme_override);
    // The skin is kept even though no colour could be read. A headerColor of 12 drops every
    // colour, not just that one.
    EXPECT_EQ(theme(platform().http_url()), colours("vert", nullptr, nullptr, nullptr, nullptr)) << c.what;
  }
}

TEST_F(EntTheme, TheSkinOfSkinWinsAndMissingColoursAreNull) {
  set_skin({{"skin", "rouge"}});
  // The theme file's own skin key is ignored, and its missing siderColor comes out null.
  set_theme("rouge", {{"skin", "autre"}, {"headerColor", "#a00"}, {"primaryColor", "#b00"}, {"secondaryColor", "#c00"}});
  EXPECT_EQ(theme(platform().http_url()), colours("rouge", "#a00", nullptr, "#b00", "#c00"));
}

TEST_F(EntTheme, PathsGoToTheRootOfTheHost) {
  set_skin({{"skin", "  "}});  // spaces are a skin
  // The server URL carries a path and a query, yet /skin and the theme file are both asked at the
  // root of the host, and the skin's two spaces are sent percent-encoded as %20%20.
  theme(platform().http_url() + "/portail/accueil?x=1");
  EXPECT_EQ(asked("/skin"), 1u);
  auto themes = platform().control("GET", "/requests?pathPrefix=/assets/themes/");
  ASSERT_EQ(themes.size(), 1u);
  EXPECT_EQ(themes[0]["path"], "/assets/themes/%20%20/dashboard.json");

}

// A skin that would leave the themes' folder (or cut the path) is no skin: nothing but "/skin"
// is asked, and the answer is the empty theme.
TEST_F(EntTheme, ASkinThatIsNoFolderNameIsNotRequested) {
  // Each skin holds a path separator, a query or fragment mark, a dot segment in plain or
  // percent-encoded form, a backslash, or a control character.
  for (const char* skin : {"../../../auth/logout?", "a/b", "a?b", "a#b", "..", ".", "%2e%2E", ".%2E", "a\\b",
                           ".\t.", "x\n"}) {
    SCOPED_TRACE(skin);
    platform().reset();
    set_skin({{"skin", skin}});
    EXPECT_EQ(theme(platform().http_url() + "/portail/"), kEmpty);
    auto asked_paths = platform().all_requests();
    // all_requests lists every path since the reset, so a single entry shows that no theme file
    // was asked for.
    ASSERT_EQ(asked_paths.size(), 1u) << asked_paths.dump();
    EXPECT_EQ(asked_paths[0]["path"], "/skin");
  }
}

TEST_F(EntTheme, AnAddressThatDoesNotParseAnswersTheEmptyTheme) {
  // Neither string parses as an address, and no request at all reaches the platform.
  EXPECT_EQ(theme("pas une adresse"), kEmpty);
  EXPECT_EQ(theme("http://exa mple.fr"), kEmpty);
  EXPECT_EQ(platform().all_requests().size(), 0u);
}

// Works over HTTPS because the shared platform set SSL_CERT_FILE to its test CA before any client
// existed.
TEST_F(EntTheme, HttpsWithTheTestAuthority) {
  set_skin({{"skin", "bleu"}});
  set_theme("bleu", {{"primaryColor", "#123456"}});
  EXPECT_EQ(theme(platform().https_url()), colours("bleu", nullptr, nullptr, "#123456", nullptr));
}

}  // namespace
}  // namespace korvane
