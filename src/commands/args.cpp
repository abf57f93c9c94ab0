/*
 * Reads typed values from a command's JSON arguments and builds its rejection texts. Each getter
 * looks the key up with find() and answers missing() when it is absent. A wrong type or a value
 * out of range is wrapped in invalid(), which puts the key and the command in front. The _or
 * getters take the fallback for an absent or null key and otherwise defer to the strict getter.
 */
#include "commands/args.hpp"

#include <fmt/format.h>

#include <limits>

namespace korvane::commands {

const nlohmann::json* Args::find(std::string_view key) const {
  // An argument value that is not an object, such as an array or null, has no keys, so every
  // required key reads as missing.
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, detail);
}

std::string Args::missing(std::string_view key) const {
  // The key and the command appear twice: for key x of login the text is "invalid args `x` for
  // command `login`: command login missing required key x".
  return invalid(key, fmt::format("command {} missing required key {}", command_, key));
}

std::string unexpected_value_text(const nlohmann::json& v, std::string_view expected) {
  std::string what;
  // Objects, and any other type that no case names, fall to the default "map".
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      what = "null";
      break;
    case nlohmann::json::value_t::boolean:
      what = fmt::format("boolean `{}`", v.get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
      what = fmt::format("integer `{}`", v.get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      what = fmt::format("integer `{}`", v.get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      // dump() keeps the number's JSON spelling, so 1.5 reads as floating point `1.5`.
      what = fmt::format("floating point `{}`", v.dump());
      break;
    case nlohmann::json::value_t::string:
      // dump() quotes and escapes the string, so x shows as string "x".
      what = fmt::format("string {}", v.dump());
      break;
    case nlohmann::json::value_t::array:
      what = "sequence";
      break;
    default:
      what = "map";
      break;
  }
  return fmt::format("invalid type: {}, expected {}", what, expected);
}

std::expected<std::string, std::string> Args::text(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v) return std::unexpected(missing(key));
  if (!v->is_string()) return std::unexpected(invalid(key, unexpected_value_text(*v, "a string")));
  return v->get<std::string>();
}

namespace {

// Integers only: a number written with a fraction is not an integer argument.
template <class T>
std::expected<T, std::string> integer(const nlohmann::json& v, std::string_view expected) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // An unsigned value is bounded only from above: 4294967296 for u32 is past 4294967295 and is
    // rejected.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, expected));
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // A negative value for an unsigned T skips the range test and is rejected: -1 for u32 fails
    // here.
    if (std::numeric_limits<T>::is_signed || i >= 0) {
      // The upper bound is compared as uint64, so a negative i never reaches that cast; negatives
      // are bounded by min alone.
      if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
          (i < 0 || static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return static_cast<T>(i);
    }
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, expected));
  }
  // Floats, strings, booleans and the remaining types get the type text: 1.0 for i64 gives
  // "invalid type: floating point `1.0`, expected i64".
  return std::unexpected(unexpected_value_text(v, expected));
}

}  // namespace

std::expected<std::int64_t, std::string> Args::i64(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v) return std::unexpected(missing(key));
  auto value = integer<std::int64_t>(*v, "i64");
  if (!value) return std::unexpected(invalid(key, value.error()));
  return *value;
}

std::expected<std::uint32_t, std::string> Args::u32(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v) return std::unexpected(missing(key));
  auto value = integer<std::uint32_t>(*v, "u32");
  if (!value) return std::unexpected(invalid(key, value.error()));
  return *value;
}

std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v) return std::unexpected(missing(key));
  if (!v->is_boolean()) return std::unexpected(invalid(key, unexpected_value_text(*v, "a boolean")));
  return v->get<bool>();
}

std::expected<std::string, std::string> Args::text_or(std::string_view key, std::string fallback) const {
  const nlohmann::json* v = find(key);
  // A present null counts as absent. Any other value must pass the strict getter, so a wrong type
  // is still rejected.
  if (!v || v->is_null()) return fallback;
  return text(key);
}

std::expected<std::uint32_t, std::string> Args::u32_or(std::string_view key, std::uint32_t fallback) const {
  const nlohmann::json* v = find(key);
  if (!v || v->is_null()) return fallback;
  return u32(key);
}

std::expected<bool, std::string> Args::boolean_or(std::string_view key, bool fallback) const {
  const nlohmann::json* v = find(key);
  if (!v || v->is_null()) return fallback;
  return boolean(key);
}

}  // namespace korvane::commands
