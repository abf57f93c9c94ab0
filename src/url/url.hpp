// WHATWG URL parsing for the platform client: `parse` turns a server address or a request path
// (resolved against a base) into a `Url`; a `Url` gives the standard's getters and serialisation,
// the scheme, path and query setters, and appends form-encoded query pairs. `form_urlencoded` writes
// name/value pairs in the application/x-www-form-urlencoded format. Domains go through IDNA (UTS #46).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::url {

// Why an address did not parse. The texts are short, stable and in English: the client shows them
// after its own French prefix.
class ParseError {
 public:
  enum class Kind : std::uint8_t {
    EmptyHost,
    IdnaError,
    InvalidPort,
    InvalidIpv4Address,
    InvalidIpv6Address,
    InvalidDomainCharacter,
    RelativeUrlWithoutBase,
    RelativeUrlWithCannotBeABaseBase,
  };

  constexpr explicit ParseError(Kind kind) : kind_(kind) {}
  constexpr Kind kind() const { return kind_; }
  std::string_view message() const;
  bool operator==(const ParseError&) const = default;

 private:
  Kind kind_;
};

class Url;

// Parses `input` (UTF-8; invalid sequences count as U+FFFD) by the URL Standard, relative to `base`
// when one is given.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The application/x-www-form-urlencoded serialisation of `pairs` ("a=1&b=x+y").
std::string form_urlencoded(const QueryPairs& pairs);

class Url {
 public:
  // The whole address, as the standard serialises it.
  std::string href() const;
  // The scheme without its colon ("https"); `protocol` adds the colon.
  const std::string& scheme() const { return scheme_; }
  std::string protocol() const { return scheme_ + ":"; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // Host and port ("example.org:8080"); "" when there is no host.
  std::string host() const;
  // The serialised host alone (IPv6 in brackets); "" when there is none.
  std::string hostname() const { return host_.value_or(""); }
  // The port in decimal; "" when it is absent or the scheme's default.
  std::string port() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string pathname() const;
  // "?query" and "#fragment"; "" when absent or empty.
  std::string search() const;
  std::string hash() const;
  // "scheme://host[:port]" for the special network schemes, "null" for an opaque origin.
  std::string origin() const;

  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  bool has_host() const { return host_.has_value(); }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The `protocol` setter: false when the standard's scheme setter refuses the change (for instance
  // a special scheme for a non-special one), leaving the URL as it was.
  bool set_protocol(std::string_view value);
  // The `pathname` setter: replaces the whole path (no effect on an opaque path).
  void set_pathname(std::string_view value);
  // The `search` setter: "" removes the query; a leading "?" is optional.
  void set_search(std::string_view value);
  // Appends `pairs`, form-encoded, to the query ("&" joins them to a query already present).
  void append_query_pairs(const QueryPairs& pairs);

  bool operator==(const Url& other) const { return href() == other.href(); }

 private:
  friend class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host; "" is the empty host
  std::optional<std::uint16_t> port_;
  std::optional<std::string> opaque_path_;  // set for URLs like "mailto:x" that have no path segments
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace korvane::url
