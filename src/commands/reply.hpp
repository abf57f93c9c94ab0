// What a command body gives back: its answer as JSON text, or its rejection as
// JSON text (an AppError's message, or the framework's argument text).
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "error/app_error.hpp"

namespace korvane::commands {

using Reply = std::expected<std::string, std::string>;

inline std::unexpected<std::string> refuse(const std::string& text) {
  return std::unexpected(nlohmann::json(text).dump());
}
inline std::unexpected<std::string> refuse(const AppError& error) {
  return std::unexpected(nlohmann::json(error).dump());
}

}  // namespace korvane::commands
