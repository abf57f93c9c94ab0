// The client's pure rules: the path rule, the two answer rules, percent encoding and the
// Cookie header text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ent_client/answer_rule.hpp"
#include "ent_client/cookie_text.hpp"
#include "ent_client/path_rule.hpp"
#include "ent_client/percent_encode.hpp"

namespace korvane::ent_client {
namespace {

// Parses a test address and records a failure naming the text if the parser refuses it.
url::Url parsed(std::string_view text) {
  auto u = url::parse(text);
  EXPECT_TRUE(u.has_value()) << text;
  return *u;
}

// The path replaces everything after the authority, so the base's own path, query and fragment are
// dropped. Scheme and host come out lowercased, and the default port 443 disappears. An absolute
// address given as the path wins outright. Spaces and non-ASCII bytes in the path are
// percent-encoded as UTF-8, so a space becomes %20 and the degree sign becomes %C2%B0.
TEST(PathRule, ReplacesPathQueryAndFragmentOfTheServerAddress) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"https://ent.example.org", "/auth/login", "https://ent.example.org/auth/login"},
      {"https://ent.example.org/portail/accueil?lang=fr#haut", "/auth/login", "https://ent.example.org/auth/login"},
      {"https://ent.example.org/portail/", "/auth/oauth2/userinfo?x=1",
       "https://ent.example.org/auth/oauth2/userinfo?x=1"},
      {"http://127.0.0.1:8080/a/b", "/auth/logout", "http://127.0.0.1:8080/auth/logout"},
      {"HTTPS://ENT.Example.ORG:443/", "/chat/ws", "https://ent.example.org/chat/ws"},
      {"https://ent.example.org/", "https://visio.example.net/room?id=1", "https://visio.example.net/room?id=1"},
      {"https://ent.example.org/", "/conversation/salle n°1", "https://ent.example.org/conversation/salle%20n%C2%B01"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_path(parsed(c.base), c.path);
    ASSERT_TRUE(resolved.has_value()) << c.base << " + " << c.path;
    EXPECT_EQ(resolved->href(), c.expected) << c.base << " + " << c.path;
  }
}

// A mailto address cannot serve as a base for a path. The rule returns an internal-kind error
// whose message begins with the path it was asked to resolve.
TEST(PathRule, ABaseThatCannotServeAsOneIsAnInternalErrorNamingThePath) {
  auto resolved = resolve_path(parsed("mailto:vie-scolaire@example.org"), "/auth/login");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().kind(), AppError::Kind::Internal);
  EXPECT_TRUE(resolved.error().message().starts_with("Erreur interne: URL invalide (/auth/login): "))
      << resolved.error().message();
}

// The skin becomes one percent-encoded segment under /assets/themes/ at the server root; the
// base's path and query are dropped. Spaces, non-ASCII text, a dot inside a name and three dots
// are accepted. Refused are: an empty name, any name holding '/', '\', '?' or '#', "." and "..",
// their percent-encoded or tab-split spellings, and a line feed.
TEST(PathRule, AThemeFileIsAskedOnlyForASkinThatStaysOneFolderName) {
  const url::Url base = parsed("https://ent.example.fr/portail/?x=1");
  const std::pair<std::string_view, const char*> cases[] = {
      {"tilleuls", "https://ent.example.fr/assets/themes/tilleuls/dashboard.json"},
      {"  ", "https://ent.example.fr/assets/themes/%20%20/dashboard.json"},
      {"é", "https://ent.example.fr/assets/themes/%C3%A9/dashboard.json"},
      {"a.b", "https://ent.example.fr/assets/themes/a.b/dashboard.json"},
      {"...", "https://ent.example.fr/assets/themes/.../dashboard.json"},
      {"../../../auth/logout?", nullptr}, {"a/b", nullptr}, {"a\\b", nullptr}, {"a?b", nullptr},
      {"a#b", nullptr}, {".", nullptr}, {"..", nullptr}, {"%2e%2E", nullptr}, {".%2e", nullptr},
      {".\t.", nullptr}, {"a\nb", nullptr}, {"", nullptr},
  };
  for (const auto& [skin, expected] : cases) {
    auto address = theme_file_address(base, skin);
    // A null expected address means the rule must refuse that skin.
    if (expected) {
      ASSERT_TRUE(address) << skin;
      EXPECT_EQ(address->href(), expected);
    } else {
      EXPECT_FALSE(address) << skin << " -> " << address->href();
    }
  }
}

// Only 200 to 299 pass. 401 becomes the not-authenticated error. Every other status, informational
// codes and redirects included, becomes a server error carrying the status and the given message.
TEST(AnswerRule, CommonRule) {
  struct Case {
    unsigned status;
    std::optional<AppError> expected;
  };
  const Case cases[] = {
      {200, std::nullopt},
      {204, std::nullopt},
      {299, std::nullopt},
      {401, AppError::not_authenticated()},
      {100, AppError::server(100, "msg")},
      {199, AppError::server(199, "msg")},
      {300, AppError::server(300, "msg")},
      {302, AppError::server(302, "msg")},
      {400, AppError::server(400, "msg")},
      {403, AppError::server(403, "msg")},
      {500, AppError::server(500, "msg")},
  };
  for (const auto& c : cases) {
    auto verdict = check_status(c.status, "msg");
    if (!c.expected) {
      EXPECT_TRUE(verdict.has_value()) << c.status;
    } else {
      ASSERT_FALSE(verdict.has_value()) << c.status;
      EXPECT_EQ(verdict.error(), *c.expected) << c.status;
    }
  }
}

// For sign-in, 200 to 399 count as success, so redirects pass. Every other status, 401 included,
// gives the same server error with the fixed sign-in sentence. Its display text puts the status in
// parentheses after the generic prefix.
TEST(AnswerRule, SignInAcceptsTwoAndThreeHundredsAndRefusesEverythingElseWithOneMessage) {
  for (unsigned ok : {200u, 204u, 301u, 302u, 303u, 399u}) EXPECT_TRUE(check_login_status(ok).has_value()) << ok;
  for (unsigned refused : {100u, 199u, 400u, 401u, 403u, 500u, 503u}) {
    auto verdict = check_login_status(refused);
    ASSERT_FALSE(verdict.has_value()) << refused;
    // 401 too is a refused sign-in, not a missing session.
    EXPECT_EQ(verdict.error(), AppError::server(static_cast<std::uint16_t>(refused), "Échec de connexion"));
  }
  EXPECT_EQ(check_login_status(401).error().message(), "Erreur du serveur Korvane (401): Échec de connexion");
}

// The check is a case-sensitive substring search for the cookie name over the whole header text,
// so the name also matches inside another cookie's value. A missing or empty header, or one
// without the name, gives the invalid-credentials error.
TEST(AnswerRule, SignInNeedsTheSessionCookieAnywhereInTheHeaderText) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false},        {"", false},
      {"XSRF-TOKEN=abc", false},    {"onesessionid=abc", false},  // case matters
      {"oneSessionId=abc", true},   {"XSRF-TOKEN=1; oneSessionId=abc", true},
      {"other=oneSessionId", true},  // values count too
  };
  for (const auto& [header, ok] : cases) {
    auto verdict = check_login_cookie(header);
    EXPECT_EQ(verdict.has_value(), ok) << header.value_or("<none>");
    if (!ok) {
      EXPECT_EQ(verdict.error(), AppError::invalid_credentials());
    }
  }
}

// The text is the number, a space and the registry phrase; the current phrases are used, as for
// 413 and 422. A code without a phrase gets "<unknown status code>": 0, unassigned codes, codes
// held as unused such as 306 and 418, and anything past 599.
TEST(AnswerRule, StatusTextShowsTheCodeAndTheRegistrysCurrentPhrase) {
  const std::pair<unsigned, std::string> cases[] = {
      {100, "100 Continue"},
      {103, "103 Early Hints"},
      {200, "200 OK"},
      {208, "208 Already Reported"},
      {226, "226 IM Used"},
      {302, "302 Found"},
      {308, "308 Permanent Redirect"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {413, "413 Content Too Large"},
      {414, "414 URI Too Long"},
      {416, "416 Range Not Satisfiable"},
      {421, "421 Misdirected Request"},
      {422, "422 Unprocessable Content"},
      {425, "425 Too Early"},
      {426, "426 Upgrade Required"},
      {428, "428 Precondition Required"},
      {429, "429 Too Many Requests"},
      {431, "431 Request Header Fields Too Large"},
      {451, "451 Unavailable For Legal Reasons"},
      {500, "500 Internal Server Error"},
      {506, "506 Variant Also Negotiates"},
      {508, "508 Loop Detected"},
      {510, "510 Not Extended"},
      {511, "511 Network Authentication Required"},
      // Not registered, or held as unused.
      {0, "0 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {306, "306 <unknown status code>"},
      {418, "418 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {1000, "1000 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_text(status), text);
}

// Only letters, digits and -._~ pass unchanged. Every other byte becomes '%' plus two uppercase
// hex digits, including '%' itself and each byte of a multi-byte character. For example, "é" is C3
// A9, which gives %C3%A9, and a NUL byte gives %00.
TEST(PercentEncode, KeepsUnreservedBytesAndEscapesEveryOtherByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a/b", "a%2Fb"},
      {"100%", "100%25"},
      {"é", "%C3%A9"},
      {"room?id=1&x", "room%3Fid%3D1%26x"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
}

// No pairs give no header at all rather than an empty text. Pairs are joined as name=value with ";
// ", and an empty value keeps its '='. A tab is allowed, but a byte above 0x7E or a line feed in
// any pair voids the whole header.
TEST(CookieText, JoinsPairsAndRefusesBytesThatAHeaderCannotCarry) {
  const std::pair<CookiePairs, std::optional<std::string>> cases[] = {
      {{}, std::nullopt},
      {{{"oneSessionId", "abc"}}, "oneSessionId=abc"},
      {{{"a", "1"}, {"b", "2"}, {"c", ""}}, "a=1; b=2; c="},
      {{{"a", "x\ty"}}, "a=x\ty"},
      {{{"a", "caf\xc3\xa9"}}, std::nullopt},
      {{{"a", "1"}, {"b", "\x7f"}}, std::nullopt},
      {{{"a", "line\nbreak"}}, std::nullopt},
  };
  for (const auto& [pairs, text] : cases) EXPECT_EQ(cookie_header_text(pairs), text);
}

// Splits only at the exact two-character "; ". A bare semicolon stays inside its piece, and a
// trailing separator yields an empty last piece.
TEST(CookieText, SplitsAStoredTextAtEachSemicolonSpace) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(split_cookie_text("a=1"), Pieces({"a=1"}));
  EXPECT_EQ(split_cookie_text("a=1; b=2; oneSessionId=x"), Pieces({"a=1", "b=2", "oneSessionId=x"}));
  EXPECT_EQ(split_cookie_text("a=1;b=2"), Pieces({"a=1;b=2"}));
  EXPECT_EQ(split_cookie_text("a=1; "), Pieces({"a=1", ""}));
}

}  // namespace
}  // namespace korvane::ent_client
