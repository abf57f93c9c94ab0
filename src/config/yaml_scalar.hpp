// How a plain (unquoted, untagged) YAML scalar resolves under the YAML 1.2 core
// schema. The reader uses it to tell booleans and nulls from texts and to describe
// a wrong value; the writer uses it to decide which texts must be quoted.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::config::yaml {

enum class PlainKind : std::uint8_t { Null, Bool, Int, Float, String };

PlainKind resolve_plain(std::string_view text);

// The six boolean words; sets `value` when `text` is one of them.
bool read_bool_word(std::string_view text, bool& value);

}  // namespace korvane::config::yaml
