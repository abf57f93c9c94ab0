// Strict UTF-8 decoding: no overlong forms, no surrogates, nothing above U+10FFFF.
// The settings files must be UTF-8 text, and the YAML writer looks at characters.
#pragma once

#include <string_view>
#include <vector>

namespace korvane::config {

// Appends the code points of `text` to `out`; false at the first fault.
bool decode_utf8(std::string_view text, std::vector<char32_t>& out);

bool is_valid_utf8(std::string_view text);

}  // namespace korvane::config
