// The small text forms shared by the reader's messages and the writers: numbers in
// their shortest round-trip form, strings escaped for JSON, strings quoted for a message.
#pragma once

#include <string>
#include <string_view>

namespace korvane::json::detail {

// The shortest text that reads back as `value`, always with a fraction or an exponent:
// 1000.0, 1.5, 1e16, 1.5e-7, -0.0. Plain digits up to 16 integer places, exponent beyond.
std::string format_double(double value);

// Appends `text` as a JSON string: quotation mark, backslash and control characters
// escaped, every other character as itself. Bytes that are not UTF-8 become U+FFFD so
// that the output is always valid JSON.
void append_escaped(std::string& out, std::string_view text);

// `text` quoted for an error message: "a\"b\n" stays readable, control characters as \u{1f}.
std::string quote_for_message(std::string_view text);

}  // namespace korvane::json::detail
