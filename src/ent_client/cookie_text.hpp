// The Cookie header text of a client: the jar's cookies for one address as "name=value"
// pairs joined by "; ". It is stored in the keyring and sent in the chat handshake, so a
// text that is not a valid header value (a byte outside tab and 0x20-0x7E) is no text at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::ent_client {

using CookiePairs = std::vector<std::pair<std::string, std::string>>;

std::optional<std::string> cookie_header_text(const CookiePairs& cookies);

// The pieces of a stored Cookie header text, split at each "; ".
std::vector<std::string> split_cookie_text(std::string_view text);

}  // namespace korvane::ent_client
