/*
 * Gives a key as a TypeScript property: bare when it is a non-empty identifier not starting with a
 * digit, otherwise handed to write as a string.
 */
#include "json/typescript.hpp"

#include "json/record.hpp"

namespace korvane::json::detail {

std::string ts_property(std::string_view key) {
  auto identifier_char = [](char c, bool first) {
    return c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
  };
  bool bare = !key.empty();
  for (std::size_t i = 0; bare && i < key.size(); ++i) bare = identifier_char(key[i], i == 0);
  return bare ? std::string(key) : write(std::string(key));
}

}  // namespace korvane::json::detail
