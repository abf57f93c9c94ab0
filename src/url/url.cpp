/*
 * Builds Url's getters, origin and setters on Parser: getters serialise through Parser's helpers,
 * and setters run Parser::parse_into from a fixed state. ParseError maps each kind to its English
 * text, and the free parse forwards to Parser::parse.
 */
#include "url/url.hpp"

#include "url/parser.hpp"

namespace korvane::url {

std::string_view ParseError::message() const {
  switch (kind_) {
    case Kind::EmptyHost:
      return "empty host";
    case Kind::IdnaError:
      return "invalid international domain name";
    case Kind::InvalidPort:
      return "invalid port number";
    case Kind::InvalidIpv4Address:
      return "invalid IPv4 address";
    case Kind::InvalidIpv6Address:
      return "invalid IPv6 address";
    case Kind::InvalidDomainCharacter:
      return "invalid domain character";
    case Kind::RelativeUrlWithoutBase:
      return "relative URL without a base";
    case Kind::RelativeUrlWithCannotBeABaseBase:
      return "relative URL with a cannot-be-a-base base";
  }
  // Reached only for a kind value outside the enumerators.
  return "invalid URL";
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) { return Parser::parse(input, base); }

std::string Url::href() const { return Parser::serialize(*this); }

std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const { return Parser::serialize_path(*this); }

// An empty query gives "" just like an absent one; hash treats the fragment the same way.
std::string Url::search() const { return (!query_ || query_->empty()) ? std::string() : "?" + *query_; }

std::string Url::hash() const { return (!fragment_ || fragment_->empty()) ? std::string() : "#" + *fragment_; }

bool Url::is_special() const { return Parser::is_special_scheme(scheme_); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL carries the origin of the address inside it, when that is a web address.
    const auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // file is special but not listed, so its origin is "null".
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  return "null";
}

bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  // The added ':' lets the Scheme state reach its assigning branch; under an override, the end of
  // input there fails.
  input += ':';
  if (!Parser::parse_into(*this, input, Parser::State::SchemeStart)) return false;
  // The setter also "succeeds" without a change when it refuses; compare with what was asked for.
  std::string wanted;
  // wanted mirrors what the parser read: tabs and newlines dropped, ASCII lower-cased, cut at the
  // first ':', so "HTTPS:x" wants "https".
  for (const char c : value) {
    if (c == ':') break;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    wanted += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme_ == wanted;
}

void Url::set_pathname(std::string_view value) {
  // Clearing first makes the Path state build a new path rather than extend the old one.
  if (opaque_path_) return;
  path_.clear();
  Parser::parse_into(*this, value, Parser::State::PathStart);
}

void Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    return;
  }
  // query_ is set to "" so the Query state appends into it; a lone "?" thus leaves an empty but
  // present query.
  if (value.front() == '?') value.remove_prefix(1);
  query_ = std::string();
  Parser::parse_into(*this, value, Parser::State::Query);
}

void Url::append_query_pairs(const QueryPairs& pairs) {
  // No pairs leaves the URL untouched, even without a query; otherwise "a=1" joins an existing "x"
  // as "x&a=1".
  if (pairs.empty()) return;
  std::string query = query_.value_or("");
  if (!query.empty()) query += '&';
  query += form_urlencoded(pairs);
  query_ = std::move(query);
}

}  // namespace korvane::url
