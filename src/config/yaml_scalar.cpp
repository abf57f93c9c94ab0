/*
 * Classifies an unquoted scalar by trying the core-schema forms in a fixed order: the empty text
 * and the null words, then the six boolean words, then integers, then floats, with anything else a
 * string. Each test is a byte-for-byte comparison or a scan over ASCII characters, with no number
 * parser or locale involved.
 */
#include "config/yaml_scalar.hpp"

#include <array>

namespace korvane::config::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Pred>
bool all_of_nonempty(std::string_view s, Pred pred) {
  // Refusing the empty text means a bare prefix such as "0x", or a lone "-", is no integer.
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

std::string_view drop_sign(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  return s;
}

// [-+]? [0-9]+ | 0o [0-7]+ | 0x [0-9a-fA-F]+
bool is_int(std::string_view s) {
  // The octal and hex forms take no sign, so "-0x1F" fails here and in is_float and resolves to a
  // string.
  if (s.starts_with("0o")) return all_of_nonempty(s.substr(2), is_octal);
  if (s.starts_with("0x")) return all_of_nonempty(s.substr(2), is_hex);
  return all_of_nonempty(drop_sign(s), is_digit);
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
// [-+]? \.(inf|Inf|INF) | \.(nan|NaN|NAN)
bool is_float(std::string_view s) {
  // NaN takes no sign, so "-.nan" reaches the scan below, finds neither integer nor fraction
  // digits, and is refused.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  std::string_view body = drop_sign(s);
  if (body == ".inf" || body == ".Inf" || body == ".INF") return true;

  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    std::size_t frac_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
    // "." alone, or ".e3", is no number; "1." is.
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Trailing text refuses the whole: for "1.5x" the scan stops at 'x' with i at 3 of 4.
  return i == body.size();
}

}  // namespace

bool read_bool_word(std::string_view text, bool& value) {
  static constexpr std::array<std::string_view, 3> kTrue{"true", "True", "TRUE"};
  static constexpr std::array<std::string_view, 3> kFalse{"false", "False", "FALSE"};
  for (auto word : kTrue) {
    if (text == word) return value = true, true;
  }
  for (auto word : kFalse) {
    if (text == word) return value = false, true;
  }
  return false;
}

PlainKind resolve_plain(std::string_view text) {
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return PlainKind::Null;
  bool ignored = false;
  // Integers are tried first, so "12" is Int and only forms such as "1e5" or "1." reach Float.
  if (read_bool_word(text, ignored)) return PlainKind::Bool;
  if (is_int(text)) return PlainKind::Int;
  if (is_float(text)) return PlainKind::Float;
  return PlainKind::String;
}

}  // namespace korvane::config::yaml
