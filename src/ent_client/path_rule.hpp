// The path rule: every platform request names an absolute path ("/auth/login") that is
// resolved against the server address as a URL reference, so a path, query or fragment of
// the server address is replaced, never extended.
#pragma once

#include <optional>
#include <string_view>

#include "error/app_error.hpp"
#include "url/url.hpp"

namespace korvane::ent_client {

// `path` resolved against `base`; `Internal` "URL invalide ({path}): {parser's message}" when
// the base cannot serve as one.
Result<url::Url> resolve_path(const url::Url& base, std::string_view path);

// The address of a skin's theme file, "/assets/themes/{skin}/dashboard.json" by the path rule;
// nothing unless the skin is one plain folder name there: no control character, and nothing
// the URL parser reads as a separator, a dot segment, a query or a fragment ("../../auth/logout?"
// would otherwise send the request out of the themes' folder).
std::optional<url::Url> theme_file_address(const url::Url& base, std::string_view skin);

}  // namespace korvane::ent_client
