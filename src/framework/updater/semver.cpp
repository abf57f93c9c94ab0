/*
 * Parses semantic version text into Version and orders versions by precedence. parse_version works
 * from the outside in. It strips an optional leading "v", then takes build metadata after the
 * first "+" and pre-release identifiers after the first "-". What remains must be exactly three
 * numeric core parts. Comparison checks the core numerically, then whether a pre-release exists,
 * then the identifiers pair by pair, and ignores build metadata.
 */
#include "framework/updater/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace korvane::framework::updater {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric identifier: digits, no leading zero, within 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  // Rejects "01" but accepts "0". from_chars fails on values above 2^64−1, so
  // "18446744073709551616" is refused rather than wrapped.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always yields at least one part and keeps empty ones: "a..b" gives "a", "", "b", and "" gives
// one empty part, which identifier_chars then rejects.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s = s.substr(at + 1);
  }
}

std::weak_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Example: "9" against "10" is decided by length, 1 < 2, before any character is compared.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a <=> b;
  }
  // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
  if (na != nb) return na ? std::weak_ordering::less : std::weak_ordering::greater;
  // Alphanumeric identifiers compare byte by byte in ASCII order, so "Beta" < "alpha".
  return a <=> b;
}

}  // namespace

std::weak_ordering Version::operator<=>(const Version& o) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(o.major, o.minor, o.patch); c != 0) return c;
  // A version with a pre-release comes before the same version without one.
  if (pre_release.empty() != o.pre_release.empty())
    return pre_release.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  for (std::size_t i = 0; i < std::min(pre_release.size(), o.pre_release.size()); ++i)
    if (auto c = compare_identifier(pre_release[i], o.pre_release[i]); c != 0) return c;
  // When every shared identifier is equal, more identifiers rank higher: "alpha" < "alpha.1".
  return pre_release.size() <=> o.pre_release.size();
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  Version v;
  // The "+" is looked for first, so a "-" inside build metadata, as in "1.0.0+build-5", is not
  // taken for a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    // Only the characters of build identifiers are checked, so numeric ones may have leading
    // zeros.
    for (auto part : split(build, '.'))
      if (!identifier_chars(part)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // Numeric pre-release identifiers must also pass number, so "1.0.0-01" is refused. An empty
      // part, as in "1.0.0-", is refused too.
      if (!identifier_chars(part) || (all_digits(part) && !number(part))) return std::nullopt;
      v.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace korvane::framework::updater
