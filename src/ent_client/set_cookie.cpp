/*
 * Parses Set-Cookie header values, and bare name=value pairs, into ReadCookie records for one
 * request origin. The first name=value pair gives the cookie, with the lowered host as its domain
 * and a path derived from the request path. The attributes after it may set an expiry, from
 * Expires dates read token by token or from Max-Age counted from `now`. They may also set a
 * Domain, which must match the host and pass the public-suffix check, as well as a Path and the
 * Secure and HttpOnly flags. Expiries are clamped between kEarliestCookieTime and
 * kLatestCookieTime.
 */
#include "ent_client/set_cookie.hpp"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvane::ent_client {

namespace {

using namespace std::chrono;

bool is_wsp(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Only ASCII letters are folded, so comparisons do not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim_wsp(std::string_view s) {
  while (!s.empty() && is_wsp(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_wsp(s.back())) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// ---- cookie-date (section 5.1.1) ----

bool is_date_delimiter(unsigned char c) {
  // The delimiters are tab, space through "/", ";" through "@", "[" through "`" and "{" through
  // "~". Digits, ":" and letters stay inside tokens, so "07:28:00" stays a single token.
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Reads `min` to `max` digits at `pos`, which must not be followed by one more digit.
std::optional<int> read_digits(std::string_view token, std::size_t& pos, std::size_t min, std::size_t max) {
  // At most `max` digits are read, and one more digit after them fails the read. So "123" read
  // with a max of 2 is rejected rather than read as 12.
  const std::size_t start = pos;
  int value = 0;
  while (pos < token.size() && pos - start < max && is_digit(token[pos])) value = value * 10 + (token[pos++] - '0');
  if (pos - start < min || (pos < token.size() && is_digit(token[pos]))) return std::nullopt;
  return value;
}

// A number of `min` to `max` digits, then the end of the token or a non-digit and anything.
std::optional<int> read_number_token(std::string_view token, std::size_t min, std::size_t max) {
  // Trailing non-digits are accepted: "21st" reads as 21.
  std::size_t pos = 0;
  return read_digits(token, pos, min, max);
}

struct Hms {
  int hour, minute, second;
};

std::optional<Hms> read_time_token(std::string_view token) {
  std::size_t pos = 0;
  // Each field is one or two digits. The first two fields must be followed by ":", so "7:5:9"
  // gives 7, 5, 9 while "12:34" fails.
  auto field = [&](bool colon_after) -> std::optional<int> {
    auto value = read_digits(token, pos, 1, 2);
    if (!value) return std::nullopt;
    if (colon_after) {
      if (pos >= token.size() || token[pos] != ':') return std::nullopt;
      ++pos;
    }
    return value;
  };
  auto h = field(true);
  if (!h) return std::nullopt;
  auto m = field(true);
  if (!m) return std::nullopt;
  auto s = field(false);
  if (!s) return std::nullopt;
  return Hms{*h, *m, *s};
}

std::optional<unsigned> read_month_token(std::string_view token) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the first three letters count, compared without case, so "September" and "SEPT" both give
  // 9.
  if (token.size() < 3) return std::nullopt;
  for (unsigned i = 0; i < kMonths.size(); ++i)
    if (iequals(token.substr(0, 3), kMonths[i])) return i + 1;
  return std::nullopt;
}

CookieTime clamp_time(CookieTime t) { return std::clamp(t, kEarliestCookieTime, kLatestCookieTime); }

// ---- Max-Age (section 5.2.2) ----

std::optional<CookieTime> read_max_age(std::string_view value, CookieTime now) {
  // Only a leading digit or "-" is accepted. "-5" and "0" both mean already expired.
  if (value.empty() || !(is_digit(value[0]) || value[0] == '-')) return std::nullopt;
  const bool negative = value[0] == '-';
  const std::string_view digits = negative ? value.substr(1) : value;
  if (digits.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  // Capping the count stops seconds * 10 from overflowing however many digits are sent.
  constexpr std::int64_t kCap = std::int64_t{1} << 50;  // far past any representable expiry
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    seconds = std::min(kCap, seconds * 10 + (c - '0'));
  }
  if (negative || seconds == 0) return kEarliestCookieTime;
  const auto room = (kLatestCookieTime - now).count();
  // Comparing against the room left before the latest time avoids overflowing now + seconds. For
  // example, "3600" gives now plus one hour.
  if (seconds >= room) return kLatestCookieTime;
  return clamp_time(now + std::chrono::seconds(seconds));
}

// ---- the storage model's domain rule (section 5.1.3) ----

bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (g_hostname_is_ip_address(std::string(host).c_str())) return false;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// The name-value pair of section 5.2, steps 2 to 5.
std::optional<ReadCookie> read_pair(std::string_view pair, const CookieOrigin& origin) {
  // A pair without "=" or with an empty name is rejected, while an empty value is kept. The domain
  // defaults to the lowered host, and the path is derived from the request path.
  const auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim_wsp(pair.substr(0, eq));
  if (name.empty()) return std::nullopt;
  ReadCookie cookie;
  cookie.name = name;
  cookie.value = trim_wsp(pair.substr(eq + 1));
  cookie.domain = lowered(origin.host);
  cookie.path = default_cookie_path(origin.path);
  return cookie;
}

}  // namespace

bool is_public_suffix(const std::string& domain) {
  // An IP address never counts as a public suffix, whatever the suffix list says.
  return !g_hostname_is_ip_address(domain.c_str()) && soup_tld_domain_is_public_suffix(domain.c_str());
}

std::string default_cookie_path(std::string_view request_path) {
  // "/a/b/c" gives "/a/b", "/a" gives "/", and an empty or relative path gives "/".
  if (request_path.empty() || request_path.front() != '/') return "/";
  const auto last = request_path.rfind('/');
  if (last == 0) return "/";
  return std::string(request_path.substr(0, last));
}

std::optional<CookieTime> read_cookie_date(std::string_view text) {
  std::optional<Hms> time;
  std::optional<int> day, year;
  std::optional<unsigned> month;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_date_delimiter(static_cast<unsigned char>(text[pos]))) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_date_delimiter(static_cast<unsigned char>(text[pos]))) ++pos;
    const std::string_view token = text.substr(start, pos - start);
    if (token.empty()) continue;
    // Each token fills the first of the four that is still missing and that it reads as.
    if (!time && (time = read_time_token(token))) continue;
    if (!day && (day = read_number_token(token, 1, 2))) continue;
    if (!month && (month = read_month_token(token))) continue;
    if (!year) year = read_number_token(token, 2, 4);
  }
  if (!time || !day || !month || !year) return std::nullopt;
  int y = *year;
  // Two-digit years are mapped: 70 to 99 become 19xx, and 0 to 69 become 20xx, so "15" gives 2015.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || time->hour > 23 || time->minute > 59 || time->second > 59)
    return std::nullopt;
  const year_month_day date{std::chrono::year{y}, std::chrono::month{*month},
                            std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;  // 30 February and the like
  return CookieTime{sys_days{date}} + hours(time->hour) + minutes(time->minute) + seconds(time->second);
}

std::optional<ReadCookie> read_set_cookie(std::string_view header, const CookieOrigin& origin, CookieTime now) {
  // A NUL anywhere rejects the whole header.
  if (header.find('\0') != std::string_view::npos) return std::nullopt;
  const auto semicolon = header.find(';');
  auto cookie = read_pair(header.substr(0, semicolon), origin);
  if (!cookie) return std::nullopt;

  // The last valid attribute of each kind wins, and any Max-Age wins over every Expires.
  std::optional<CookieTime> max_age, expires;
  std::optional<std::string> domain, path;
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
  // The loop runs once even when there are no attributes. An empty name then matches nothing, and
  // unknown attributes are ignored.
  while (true) {
    const auto next = rest.find(';');
    const std::string_view av = rest.substr(0, next);
    const auto eq = av.find('=');
    const std::string_view name = trim_wsp(av.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : trim_wsp(av.substr(eq + 1));
    if (iequals(name, "expires")) {
      // An unreadable Expires is ignored, and any earlier valid one stays.
      if (auto date = read_cookie_date(value)) expires = clamp_time(*date);
    } else if (iequals(name, "max-age")) {
      if (auto when = read_max_age(value, now)) max_age = when;
    } else if (iequals(name, "domain")) {
      // One leading dot is dropped. An empty Domain is ignored, leaving any earlier Domain in
      // place.
      if (!value.empty()) domain = lowered(value.starts_with('.') ? value.substr(1) : value);
    } else if (iequals(name, "path")) {
      // A Path that is empty or does not start with "/" falls back to the default path, and it
      // does not restore an earlier Path.
      path = value.empty() || value.front() != '/' ? default_cookie_path(origin.path) : std::string(value);
    } else if (iequals(name, "secure")) {
      cookie->secure = true;
    } else if (iequals(name, "httponly")) {
      cookie->http_only = true;
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }

  cookie->expires = max_age ? max_age : expires;
  // A Domain that is a public suffix may only name the host itself, and then sets a host-only
  // cookie; the list has nothing to say about a cookie without Domain.
  if (domain && !domain->empty() && is_public_suffix(*domain)) {
    if (*domain != cookie->domain) return std::nullopt;
    domain.reset();
  }
  if (domain && !domain->empty()) {
    // A Domain the host does not match drops the whole cookie. For example, host "a.example.org"
    // with Domain "other.org" is rejected.
    if (!domain_matches(cookie->domain, *domain)) return std::nullopt;
    cookie->domain = std::move(*domain);
    cookie->host_only = false;
  }
  if (path) cookie->path = std::move(*path);
  return cookie;
}

std::optional<ReadCookie> read_cookie_pair(std::string_view pair, const CookieOrigin& origin) {
  // Used for a bare pair: the same NUL check is applied, with no attributes and the defaults of
  // read_pair.
  if (pair.find('\0') != std::string_view::npos) return std::nullopt;
  return read_pair(pair, origin);
}

}  // namespace korvane::ent_client
