// The Set-Cookie reader: what one header sets for the answer's origin, the cookie-date, and the
// default path.
#include "ent_client/set_cookie.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvane::ent_client {

// How a failing case shows a cookie.
void PrintTo(const ReadCookie& c, std::ostream* os) {
  *os << "{" << c.name << "=" << c.value << " domain=" << c.domain << (c.host_only ? " host-only" : "")
      << " path=" << c.path
      << " expires=" << (c.expires ? std::to_string(c.expires->time_since_epoch().count()) : std::string("none"))
      << (c.secure ? " secure" : "") << (c.http_only ? " httponly" : "") << "}";
}

namespace {

using namespace std::chrono;

// Builds a UTC CookieTime from a calendar date and an optional time of day.
constexpr CookieTime at(year_month_day date, int h = 0, int m = 0, int s = 0) {
  return CookieTime{sys_days{date}} + hours(h) + minutes(m) + seconds(s);
}
// A fixed current time, so that Max-Age results can be checked exactly.
constexpr CookieTime kNow = at(2026y / 1 / 1, 12);
constexpr CookieTime k2015 = at(2015y / October / 21, 7, 28);
constexpr CookieTime k2099 = at(2099y / January / 1);

// The host answering and the request path; its default cookie path is "/auth".
const CookieOrigin kPlatform{"ent.example.org", "/auth/login"};

// A cookie of `kPlatform` as a bare "name=value" sets it, changed by `edit`.
template <class Edit>
ReadCookie platform_cookie(std::string name, std::string value, Edit edit) {
  // A bare pair from kPlatform is host-only on the answering host with the default path, and has
  // no expiry and no flags unless edit sets them.
  ReadCookie c{std::move(name), std::move(value), "ent.example.org", true, "/auth"};
  edit(c);
  return c;
}
ReadCookie platform_cookie(std::string name, std::string value) {
  return platform_cookie(std::move(name), std::move(value), [](ReadCookie&) {});
}

// Spaces and tabs around the name and the value are dropped while inner ones stay, so " a = b c "
// gives "a" and "b c". Attribute names match whatever their case, so "SECURE" sets secure.
TEST(SetCookie, NameValueAndAttributes) {
  struct Case {
    const char* header;
    std::optional<ReadCookie> expected;
  };
  const Case cases[] = {
      {"a=b", platform_cookie("a", "b")},
      {"oneSessionId=x1; Path=/; HttpOnly; Secure", platform_cookie("oneSessionId", "x1",
                                                                    [](ReadCookie& c) {
                                                                      c.path = "/";
                                                                      c.http_only = c.secure = true;
                                                                    })},
      {" a = b c ;path=/x ; SECURE", platform_cookie("a", "b c",
                                                     [](ReadCookie& c) {
                                                       c.path = "/x";
                                                       c.secure = true;
                                                     })},
      // Values are kept whole: any byte, inner tabs, quotes, further "=".
      {"z=caf\xc3\xa9", platform_cookie("z", "caf\xc3\xa9")},
      {"z=\ta\tb\t", platform_cookie("z", "a\tb")},
      {"z=\"quoted\"", platform_cookie("z", "\"quoted\"")},
      {"z=a=b", platform_cookie("z", "a=b")},
      {"z=", platform_cookie("z", "")},
      // No "=" in the pair, or an empty name: no cookie at all.
      {"oneSessionId", std::nullopt},
      {"oneSessionId; Path=/", std::nullopt},
      {"=abc", std::nullopt},
      {" \t=abc; Path=/", std::nullopt},
      {"", std::nullopt},
      // Path: the last one; the default path when it is empty or relative.
      {"a=b; Path=/x; Path=/y", platform_cookie("a", "b", [](ReadCookie& c) { c.path = "/y"; })},
      {"a=b; Path=/x; Path=relatif", platform_cookie("a", "b")},
      {"a=b; Path=", platform_cookie("a", "b")},
      // Attributes the rules do not know are passed over.
      {"a=b; SameSite=Strict; Priority=High; Partitioned", platform_cookie("a", "b")},
  };
  // Every header is read against kPlatform at kNow, and nullopt stands for a header that sets no
  // cookie.
  for (const auto& c : cases) EXPECT_EQ(read_set_cookie(c.header, kPlatform, kNow), c.expected) << c.header;
}

// Max-Age is counted in seconds from now and beats Expires in either order. Zero or a negative
// value gives kEarliestCookieTime. A repeated attribute keeps its last value. A Max-Age other than
// digits with an optional leading "-" is ignored. A huge Max-Age is capped at kLatestCookieTime,
// and an Expires date before the earliest time is raised to it.
TEST(SetCookie, MaxAgeWinsOverExpiresWhateverTheirOrder) {
  struct Case {
    const char* attributes;
    std::optional<CookieTime> expires;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"; Expires=Wed, 21 Oct 2015 07:28:00 GMT", k2015},
      {"; Max-Age=100; Expires=Wed, 21 Oct 2015 07:28:00 GMT", kNow + seconds(100)},
      {"; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=100", kNow + seconds(100)},
      {"; Max-Age=0; Expires=Thu, 01 Jan 2099 00:00:00 GMT", kEarliestCookieTime},
      {"; Expires=Thu, 01 Jan 2099 00:00:00 GMT; max-age=-5", kEarliestCookieTime},
      {"; Max-Age=10; Max-Age=20", kNow + seconds(20)},
      {"; Expires=Thu, 01 Jan 2099 00:00:00 GMT; Expires=Wed, 21 Oct 2015 07:28:00 GMT", k2015},
      // A Max-Age that is not a number is no Max-Age, and the Expires stands.
      {"; Max-Age=1x; Expires=Thu, 01 Jan 2099 00:00:00 GMT", k2099},
      {"; Max-Age=+5; Expires=Thu, 01 Jan 2099 00:00:00 GMT", k2099},
      {"; Max-Age=-; Expires=Thu, 01 Jan 2099 00:00:00 GMT", k2099},
      {"; Max-Age=", std::nullopt},
      {"; Expires=bientôt", std::nullopt},
      {"; Max-Age=99999999999999999999999", kLatestCookieTime},
      {"; Expires=Fri, 01 Jan 1650 00:00:00 GMT", kEarliestCookieTime},
  };
  for (const auto& c : cases) {
    // Every case is appended to a valid pair, so a cookie must always come back.
    const std::string header = std::string("a=b") + c.attributes;
    auto cookie = read_set_cookie(header, kPlatform, kNow);
    ASSERT_TRUE(cookie.has_value()) << header;
    EXPECT_EQ(cookie->expires, c.expires) << header;
  }
}

// The Domain is lowercased and loses one leading dot. It must equal the host or end it at a label
// boundary, so "xample.org" and a subdomain of the host are refused. An empty Domain or "." makes
// the cookie host-only. An IP address matches only itself.
TEST(SetCookie, DomainMustBeTheHostOrOneOfItsParents) {
  struct Case {
    CookieOrigin origin;
    const char* domain;
    std::optional<std::string> stored;  // nothing: the cookie is refused; "": host-only
  };
  const CookieOrigin localhost{"localhost", "/"};
  const CookieOrigin loopback{"127.0.0.1", "/"};
  const CookieOrigin suffix_host{"github.io", "/"};
  const CookieOrigin under_suffix{"ent.github.io", "/"};
  const Case cases[] = {
      {kPlatform, "ent.example.org", "ent.example.org"},
      {kPlatform, ".Example.ORG", "example.org"},
      {kPlatform, "example.com", std::nullopt},
      {kPlatform, "xample.org", std::nullopt},
      {kPlatform, "sub.ent.example.org", std::nullopt},
      {kPlatform, "", ""},
      {kPlatform, ".", ""},
      {localhost, "localhost", "localhost"},
      {localhost, ".localhost", "localhost"},
      {loopback, "127.0.0.1", "127.0.0.1"},
      {loopback, "0.0.1", std::nullopt},
      // A public suffix may only name the host itself, which makes the cookie host-only.
      {kPlatform, "org", std::nullopt},
      {suffix_host, "github.io", ""},
      {suffix_host, ".GitHub.io", ""},
      {under_suffix, "github.io", std::nullopt},
      {under_suffix, "ent.github.io", "ent.github.io"},
  };
  for (const auto& c : cases) {
    const std::string header = std::string("a=b; Domain=") + c.domain;
    auto cookie = read_set_cookie(header, c.origin, kNow);
    if (!c.stored) {
      EXPECT_EQ(cookie, std::nullopt) << c.origin.host << " " << header;
      continue;
    }
    ASSERT_TRUE(cookie.has_value()) << c.origin.host << " " << header;
    // host_only holds exactly when the expectation is "", and in that case the domain is the
    // origin's host.
    EXPECT_EQ(cookie->host_only, c.stored->empty()) << c.origin.host << " " << header;
    EXPECT_EQ(cookie->domain, c.stored->empty() ? c.origin.host : *c.stored) << c.origin.host << " " << header;
  }
}

// The weekday and "GMT" are ignored, and the fields may come in any order. Month names may be full
// or short and in any case. Two-digit years map 70 to 1970 and 15 to 2015, and one-digit times are
// read. A day beyond its month, an hour of 24, a minute of 60, a year before 1601, a five-digit
// year or a missing time all give no date.
TEST(SetCookie, CookieDates) {
  struct Case {
    const char* text;
    std::optional<CookieTime> expected;
  };
  const Case cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", k2015},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", k2015},
      {"Wed Oct 21 07:28:00 2015", k2015},
      {"2015 october 21 7:28:0", k2015},
      {"21 oct 70 7:8:9", at(1970y / October / 21, 7, 8, 9)},
      {"Thu, 01 Jan 2099 00:00:00 GMT", k2099},
      {"Tue, 29 Feb 2028 23:59:59 GMT", at(2028y / February / 29, 23, 59, 59)},
      {"Sat, 30 Feb 2019 00:00:00 GMT", std::nullopt},
      {"Wed, 21 Oct 1600 07:28:00 GMT", std::nullopt},
      {"Wed, 21 Oct 2015 24:00:00 GMT", std::nullopt},
      {"Wed, 21 Oct 2015 07:60:00 GMT", std::nullopt},
      {"Wed, 32 Oct 2015 07:28:00 GMT", std::nullopt},
      {"Wed, 21 Oct 2015", std::nullopt},
      {"Wed, 21 Xyz 2015 07:28:00 GMT", std::nullopt},
      {"Wed, 21 Oct 20155 07:28:00 GMT", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_cookie_date(c.text), c.expected) << c.text;
}

TEST(SetCookie, DefaultPathAndBarePairs) {
  // The default path is the path up to its last "/", or "/" when that leaves nothing or the path
  // does not start with "/".
  const std::pair<const char*, const char*> paths[] = {
      {"", "/"}, {"x", "/"}, {"/", "/"}, {"/a", "/"}, {"/a/", "/a"}, {"/a/b", "/a"}, {"/auth/login", "/auth"},
  };
  for (const auto& [path, expected] : paths) EXPECT_EQ(default_cookie_path(path), expected) << path;

  // Restored pairs: no attribute, the whole rest is the value; what is no cookie stays out.
  EXPECT_EQ(read_cookie_pair("oneSessionId=abc", kPlatform), platform_cookie("oneSessionId", "abc"));
  // read_cookie_pair reads no attributes, so ";Max-Age=0" stays in the value and sets no expiry.
  EXPECT_EQ(read_cookie_pair("a=b;Max-Age=0", kPlatform), platform_cookie("a", "b;Max-Age=0"));
  EXPECT_EQ(read_cookie_pair("garbage", kPlatform), std::nullopt);
  EXPECT_EQ(read_cookie_pair("=x", kPlatform), std::nullopt);

  // A NUL byte would cut the jar's copy short ("\0\x05i{=" became a nameless cookie): no cookie.
  using namespace std::string_view_literals;
  // Each text holds a NUL in the name, in the value or in an attribute, and both readers refuse
  // it; the size is printed because the NUL would cut the printed text short.
  for (std::string_view text : {"\0\x05i{="sv, "a\0b=c"sv, "a=b\0c"sv, "a=b; Path=/x\0y"sv}) {
    EXPECT_EQ(read_cookie_pair(text, kPlatform), std::nullopt) << text.size();
    EXPECT_EQ(read_set_cookie(text, kPlatform, kNow), std::nullopt) << text.size();
  }
}

}  // namespace
}  // namespace korvane::ent_client
