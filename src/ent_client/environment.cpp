/*
 * Reads environment variables through a replaceable lookup, and treats a variable that is set to
 * an empty text the same as one that is unset.
 */
#include "ent_client/environment.hpp"

#include <cstdlib>

namespace korvane::ent_client {

std::optional<std::string> process_env(std::string_view name) {
  // The name is copied into a std::string because a string_view need not end in a NUL, and getenv
  // requires one.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_value(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace korvane::ent_client
