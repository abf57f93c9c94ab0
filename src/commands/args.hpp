// Reading a command's named arguments from its JSON object, with the
// framework's rejection texts. Keys that a command does not read are ignored.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane::commands {

class Args {
 public:
  Args(std::string_view command, nlohmann::json object) : command_(command), object_(std::move(object)) {}

  // Each answers the value, or the whole rejection text of the call.
  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::int64_t, std::string> i64(std::string_view key) const;
  std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  // Optional arguments: absent and null both take the default.
  std::expected<std::string, std::string> text_or(std::string_view key, std::string fallback) const;
  std::expected<std::uint32_t, std::string> u32_or(std::string_view key, std::uint32_t fallback) const;
  std::expected<bool, std::string> boolean_or(std::string_view key, bool fallback) const;
  // A record, read by its own reader, which answers the reader's error text.
  template <class T>
  std::expected<T, std::string> record(std::string_view key,
                                       const std::function<std::expected<T, std::string>(const nlohmann::json&)>& read)
      const {
    const nlohmann::json* v = find(key);
    if (!v) return std::unexpected(missing(key));
    auto value = read(*v);
    if (!value) return std::unexpected(invalid(key, value.error()));
    return std::move(*value);
  }

  const std::string& command() const { return command_; }

  // "invalid args `{key}` for command `{command}`: {detail}"
  std::string invalid(std::string_view key, std::string_view detail) const;
  std::string missing(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string command_;
  nlohmann::json object_;
};

// The JSON reader's words for a value of an unexpected type: "invalid type: string \"x\", expected i64".
std::string unexpected_value_text(const nlohmann::json& value, std::string_view expected);

}  // namespace korvane::commands
