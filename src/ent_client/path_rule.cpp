#include "ent_client/path_rule.hpp"

#include <fmt/format.h>

namespace korvane::ent_client {

Result<url::Url> resolve_path(const url::Url& base, std::string_view path) {
  auto resolved = url::parse(path, &base);
  if (!resolved)
    return std::unexpected(AppError::internal(fmt::format("URL invalide ({}): {}", path, resolved.error().message())));
  return std::move(*resolved);
}

}  // namespace korvane::ent_client
