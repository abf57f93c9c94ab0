// What the rest of the program relies on beyond the conformance data: stable error texts, the
// resolution of request paths against a server address, form encoding and query pairs, the scheme
// setter's answer, and input that is not well-formed UTF-8.
#include "url/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::url {
namespace {

// An empty base view means no base. The helper returns either the href or "failure: " plus the
// error text, so each expectation compares one string either way.
std::string href_of(std::string_view input, std::string_view base = {}) {
  std::optional<Url> parsed_base;
  // Dereferencing assumes the base parses, so callers pass only valid bases.
  if (!base.empty()) parsed_base = *parse(base);
  const auto url = parse(input, parsed_base ? &*parsed_base : nullptr);
  return url ? url->href() : "failure: " + std::string(url.error().message());
}

// Each class of parse failure has a fixed message that other code relies on. Several inputs pin
// each class; for example, a soft hyphen host percent-decodes to nothing and counts as an empty
// host.
TEST(UrlErrors, EachFailureClassHasItsText) {
  const struct {
    const char* input;
    const char* base;
    const char* message;
  } cases[] = {
      {"ent.example.fr", nullptr, "relative URL without a base"},
      {"", nullptr, "relative URL without a base"},
      {"x", "mailto:a@b", "relative URL with a cannot-be-a-base base"},
      {"http://", nullptr, "empty host"},
      {"https://user@/", nullptr, "empty host"},
      {"http://:80/", nullptr, "empty host"},
      {"https://%C2%AD/", nullptr, "empty host"},
      {"http://a:99999/", nullptr, "invalid port number"},
      {"http://a:12b/", nullptr, "invalid port number"},
      {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"http://0x100000000/", nullptr, "invalid IPv4 address"},
      {"http://foo.09/", nullptr, "invalid IPv4 address"},
      {"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
      {"http://[::1/", nullptr, "invalid IPv6 address"},
      {"http://a<b/", nullptr, "invalid domain character"},
      {"http://a%25b/", nullptr, "invalid domain character"},
      {"foo://a b/", nullptr, "invalid domain character"},
      {"http://\xE2\x80\x8D.example/", nullptr, "invalid international domain name"},
      {"http://xn--a.\xC3\x9F/", nullptr, "invalid international domain name"},
  };
  for (const auto& c : cases) {
    std::optional<Url> base;
    if (c.base) base = *parse(c.base);
    const auto url = parse(c.input, base ? &*base : nullptr);
    // The streamed href is only evaluated when the assertion fails, that is, when url holds a
    // value.
    ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message(), c.message) << c.input;
  }
}

// A reference starting with "/" keeps the base's scheme, host and port but drops its path, query
// and fragment. A reference starting with "//" keeps only the scheme, and an absolute reference
// ignores the base. Dot segments resolve, the host is lowercased and the default port 443
// disappears.
TEST(UrlResolution, RequestPathsReplaceThePathQueryAndFragmentOfTheServerAddress) {
  const struct {
    const char* base;
    const char* reference;
    const char* expected;
  } cases[] = {
      {"https://ent.example.fr/portal/page?x=1#top", "/auth/login", "https://ent.example.fr/auth/login"},
      {"https://ent.example.fr:8443/a/", "/conversation/list?limit=20",
       "https://ent.example.fr:8443/conversation/list?limit=20"},
      {"http://127.0.0.1:3000", "/auth/oauth2/userinfo", "http://127.0.0.1:3000/auth/oauth2/userinfo"},
      {"https://ent.example.fr/x", "https://visio.example.org/room?id=1", "https://visio.example.org/room?id=1"},
      {"https://ent.example.fr/x", "//cdn.example.fr/a", "https://cdn.example.fr/a"},
      {"https://ent.example.fr/a/b", "/assets/themes/../x/./dashboard.json",
       "https://ent.example.fr/assets/x/dashboard.json"},
      {"https://ENT.Example.FR:443/", "/a b/%C3%A9/\xC3\xA9", "https://ent.example.fr/a%20b/%C3%A9/%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(href_of(c.reference, c.base), c.expected) << c.reference;
}

// Space becomes "+", and letters, digits and "*-._" pass through. Every other byte is
// percent-encoded as UTF-8, so "~", "!" and "'" are escaped.
TEST(FormUrlencoded, EncodesLikeTheStandardSerializer) {
  EXPECT_EQ(form_urlencoded({}), "");
  EXPECT_EQ(form_urlencoded({{"email", "jean.dupont+ent@example.fr"}, {"password", "p&=%\xC3\xA9~*! 'x'"}}),
            "email=jean.dupont%2Bent%40example.fr&password=p%26%3D%25%C3%A9%7E*%21+%27x%27");
  // An empty key and value still produce "=", and the pairs are still joined by "&".
  EXPECT_EQ(form_urlencoded({{"", ""}, {"a b", "-._"}}), "=&a+b=-._");
  // Ill-formed UTF-8 goes out as U+FFFD, never as raw bytes.
  EXPECT_EQ(form_urlencoded({{"k", "\xFF"}}), "k=%EF%BF%BD");
}

// Form-encoded pairs are appended after an existing query with "&" and placed before "#", so "B C"
// becomes "B+C". An empty list adds no "?".
TEST(QueryPairs, AppendAfterAnyExistingQueryAndBeforeTheFragment) {
  auto url = *parse("https://ent.example.fr/timeline/lastNotifications");
  url.append_query_pairs({{"page", "0"}, {"type", "A"}, {"type", "B C"}});
  EXPECT_EQ(url.href(), "https://ent.example.fr/timeline/lastNotifications?page=0&type=A&type=B+C");

  auto with_query = *parse("https://h/p?a=1#f");
  with_query.append_query_pairs({{"page", "0"}});
  EXPECT_EQ(with_query.href(), "https://h/p?a=1&page=0#f");

  auto untouched = *parse("https://h/p");
  untouched.append_query_pairs({});
  EXPECT_EQ(untouched.href(), "https://h/p");
}

// set_protocol answers whether it took the new scheme. Between special schemes the host is kept,
// and a port equal to the new default is dropped: 80 for ws, 21 for ftp, 443 for wss. Changes
// between special and non-special schemes are refused. Leaving or entering file with credentials
// or an empty host is refused, and so are empty or non-ASCII schemes.
TEST(SchemeSetter, AnswersWhetherTheSchemeChanged) {
  const struct {
    const char* href;
    const char* scheme;
    bool accepted;
    const char* expected;
  } cases[] = {
      {"http://ent.example.fr:80/x?q", "ws", true, "ws://ent.example.fr/x?q"},
      {"https://ent.example.fr:8443/x", "wss", true, "wss://ent.example.fr:8443/x"},
      {"https://ent.example.fr:443/", "WSS", true, "wss://ent.example.fr/"},
      {"http://h/", "http", true, "http://h/"},
      {"http://h:21/", "ftp", true, "ftp://h/"},
      {"foo://h/", "wss", false, "foo://h/"},
      {"https://h/", "foo", false, "https://h/"},
      {"http://u@h/", "file", false, "http://u@h/"},
      {"file:///x", "http", false, "file:///x"},
      {"http://h/", "h\xC3\xA9", false, "http://h/"},
      {"http://h/", "", false, "http://h/"},
  };
  for (const auto& c : cases) {
    auto url = *parse(c.href);
    EXPECT_EQ(url.set_protocol(c.scheme), c.accepted) << c.href << " -> " << c.scheme;
    EXPECT_EQ(url.href(), c.expected) << c.href << " -> " << c.scheme;
  }
}

// The order is scheme, then path, then clearing the query. Credentials, port and fragment carry
// over from the server address.
TEST(PathAndSearchSetters, BuildAChatAddressFromAServerAddress) {
  auto url = *parse("https://u:p@ent.example.fr:8443/portal/page?x=1#top");
  ASSERT_TRUE(url.set_protocol("wss"));
  url.set_pathname("/chat/ws");
  // An empty value removes the "?" entirely rather than leaving a bare one.
  url.set_search("");
  EXPECT_EQ(url.href(), "wss://u:p@ent.example.fr:8443/chat/ws#top");
}

// Each ill-formed sequence becomes U+FFFD, escaped as %EF%BF%BD. "\xFF\xC3" gives two of them, the
// truncated "\xE2\x82" gives one, and "\xED\xA0\x80" gives three. In a host, both the raw and the
// percent-encoded forms fail as invalid domain names.
TEST(IllFormedInput, InvalidUtf8CountsAsReplacementCharacters) {
  EXPECT_EQ(href_of("http://h/\xFF\xC3?\xE2\x82#\xED\xA0\x80"),
            "http://h/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(href_of("http://\xFF/"), "failure: invalid international domain name");
  EXPECT_EQ(href_of("http://%FF/"), "failure: invalid international domain name");
  // Control characters inside the input are kept and escaped; only the ends are trimmed.
  EXPECT_EQ(href_of(std::string_view(" \x01http://h/a\0b \x1F", 16)), "http://h/a%00b");
}

// Percent-escapes in userinfo stay as given, the IPv6 address is compressed and ".." resolves. The
// origin leaves out userinfo, path, query and fragment.
TEST(Getters, SplitAnAddressIntoItsParts) {
  const auto url = *parse("HTTPS://us%65r:p%40ss@[0:0::1]:8443/a/../b?q=1#frag");
  EXPECT_EQ(url.href(), "https://us%65r:p%40ss@[::1]:8443/b?q=1#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.username(), "us%65r");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.host(), "[::1]:8443");
  EXPECT_EQ(url.hostname(), "[::1]");
  EXPECT_EQ(url.port(), "8443");
  EXPECT_EQ(url.port_number(), 8443);
  EXPECT_EQ(url.pathname(), "/b");
  EXPECT_EQ(url.search(), "?q=1");
  EXPECT_EQ(url.hash(), "#frag");
  EXPECT_EQ(url.origin(), "https://[::1]:8443");
  EXPECT_TRUE(url.is_special());
}

}  // namespace
}  // namespace korvane::url
