// The writer of "korvane-desktop.yaml": one block-style document without markers,
// keys in the record's order, every line ended by a line feed. The address is written
// so that a YAML 1.2 reader gives back the same text: quoted when it would read as a
// null, a boolean or a number, a literal block when it holds line feeds.
#pragma once

#include <expected>
#include <string>

#include "config/establishment_config.hpp"

namespace korvane::config::yaml {

// The file's text, or the writer's message (an address that is not valid UTF-8).
std::expected<std::string, std::string> write_establishment_config(const EstablishmentConfig& config);

}  // namespace korvane::config::yaml
