// The environment as the HTTP settings read it: a lookup that tests replace, and the rule that
// an empty value counts as unset.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::ent_client {

// Looks an environment variable up; the real one reads the process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> process_env(std::string_view name);

// The variable's value, or nothing when it is unset or empty.
std::optional<std::string> env_value(const EnvLookup& env, std::string_view name);

}  // namespace korvane::ent_client
