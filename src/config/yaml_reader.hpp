// The reader of "korvane-desktop.yaml". It follows the file's rules rather than a
// generic YAML loader's: one document, a mapping at the root, the field keys compared
// byte for byte, a field key given twice refused, unknown keys skipped whatever they
// hold, YAML 1.2 core booleans written without quotes, anchors and aliases followed.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "config/establishment_config.hpp"

namespace korvane::config::yaml {

// How deep mappings and sequences may nest, the root counting as the first level. A
// settings file needs three; deeper text is refused as soon as the parser reaches it.
inline constexpr std::size_t kMaxDepth = 64;

// The record, or the reader's message naming the offending key or value and,
// where it can, its line and column (both counted from 1).
std::expected<EstablishmentConfig, std::string> read_establishment_config(std::string_view text);

}  // namespace korvane::config::yaml
