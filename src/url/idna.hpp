// The URL Standard's "domain to ASCII" (not strict) over ICU's UTS #46 implementation.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace korvane::url::detail {

// `domain` is well-formed UTF-8 (already percent-decoded). The result is lower-case ASCII, or
// `IdnaError` / `EmptyHost`.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

}  // namespace korvane::url::detail
