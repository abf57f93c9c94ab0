// The URL Standard's host parser and host serialiser: domains (through IDNA), IPv4 in all its
// numeric forms, IPv6 with compression, and the opaque hosts of non-special schemes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace korvane::url::detail {

// Parses `input` (well-formed UTF-8, not yet percent-decoded) and answers the serialised host:
// a lower-case domain, dotted-decimal IPv4, bracketed compressed IPv6, or the percent-encoded
// opaque host when `is_opaque` (non-special schemes).
std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace korvane::url::detail
