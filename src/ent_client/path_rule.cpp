#include "ent_client/path_rule.hpp"

#include <fmt/format.h>

#include <string>

namespace korvane::ent_client {

Result<url::Url> resolve_path(const url::Url& base, std::string_view path) {
  auto resolved = url::parse(path, &base);
  if (!resolved)
    return std::unexpected(AppError::internal(fmt::format("URL invalide ({}): {}", path, resolved.error().message())));
  return std::move(*resolved);
}

std::optional<url::Url> theme_file_address(const url::Url& base, std::string_view skin) {
  // The parser drops tabs and line feeds anywhere, so they could join two dots into "..".
  for (const char c : skin)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  constexpr std::string_view kFolder = "/assets/themes/";
  constexpr std::string_view kFile = "/dashboard.json";
  auto address = resolve_path(base, std::string(kFolder) + std::string(skin) + std::string(kFile));
  if (!address || address->query() || address->fragment()) return std::nullopt;
  // What the parser made of the skin must still be one segment between the two fixed parts.
  const std::string path = address->pathname();
  if (path.size() <= kFolder.size() + kFile.size() || !path.starts_with(kFolder) || !path.ends_with(kFile))
    return std::nullopt;
  const std::string_view segment = std::string_view(path).substr(kFolder.size(), path.size() - kFolder.size() - kFile.size());
  if (segment.find('/') != std::string_view::npos) return std::nullopt;
  return std::move(*address);
}

}  // namespace korvane::ent_client
