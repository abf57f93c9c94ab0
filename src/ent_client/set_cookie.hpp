// Reading the platform's Set-Cookie headers by the cookie rules of RFC 6265 (sections 5.1 to
// 5.3). libsoup's jar keeps, matches and sends the cookies, but its own reader departs from those
// rules where a platform notices: the attribute written last wins between Max-Age and Expires,
// a value stops at its first byte above 0x7E and a tab refuses the cookie, a Domain equal to the
// host is refused, and a header without "=" becomes a nameless cookie. This reader decides what
// a header sets; cookie_jar.hpp stores the result in the jar.
//
// Nothing here touches libsoup's jar: the answer's origin and the time of its arrival are given.
// Only the public-suffix list is libsoup's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::ent_client {

using CookieTime = std::chrono::sys_seconds;

// Bounds of an expiry time: dates past them are taken as them. Anything before now deletes.
inline constexpr CookieTime kEarliestCookieTime{std::chrono::sys_days{std::chrono::January / 1 / 1970}};
inline constexpr CookieTime kLatestCookieTime{std::chrono::sys_days{std::chrono::December / 31 / 9999} +
                                              std::chrono::seconds(86399)};

// Where an answer came from, as the cookie rules see it.
struct CookieOrigin {
  std::string host;  // the request's host in lower case; an IP address without brackets
  std::string path;  // the request's path, without its query
};

// A cookie as an answer sets it.
struct ReadCookie {
  std::string name;
  std::string value;
  std::string domain;     // lower case, without a leading "."
  bool host_only = true;  // sent to `domain` only, not to its sub-domains
  std::string path;
  std::optional<CookieTime> expires{};  // none: kept until the client goes away
  bool secure = false;
  bool http_only = false;

  bool operator==(const ReadCookie&) const = default;
};

// The cookie set by one Set-Cookie header received at `now`; nothing when the header sets none
// (no "=" in its name-value pair, an empty name, a Domain the host does not belong to, a Domain
// that is a public suffix other than the host itself, a NUL byte anywhere: the jar's texts end
// at the first one, so the cookie could not be kept as sent).
std::optional<ReadCookie> read_set_cookie(std::string_view header, const CookieOrigin& origin, CookieTime now);

// "name=value" taken as if `origin` had set it without attributes; nothing when it is no cookie
// (a NUL byte included).
std::optional<ReadCookie> read_cookie_pair(std::string_view pair, const CookieOrigin& origin);

// The cookie-date of an Expires attribute; nothing when it is not one.
std::optional<CookieTime> read_cookie_date(std::string_view text);

// Whether cookies for `domain` would reach every site under it (an IP address never is).
bool is_public_suffix(const std::string& domain);

// The path a cookie takes when its answer names none: the request path up to its last "/".
std::string default_cookie_path(std::string_view request_path);

}  // namespace korvane::ent_client
