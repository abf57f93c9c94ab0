// The path rule: every platform request names an absolute path ("/auth/login") that is
// resolved against the server address as a URL reference, so a path, query or fragment of
// the server address is replaced, never extended.
#pragma once

#include <string_view>

#include "error/app_error.hpp"
#include "url/url.hpp"

namespace korvane::ent_client {

// `path` resolved against `base`; `Internal` "URL invalide ({path}): {parser's message}" when
// the base cannot serve as one.
Result<url::Url> resolve_path(const url::Url& base, std::string_view path);

}  // namespace korvane::ent_client
