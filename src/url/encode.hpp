// Byte-level helpers of the URL parser: the standard's percent-encode sets, percent-decoding, and
// the clean-up that turns any input into well-formed UTF-8 before parsing.
#pragma once

#include <string>
#include <string_view>

namespace korvane::url::detail {

// Each set holds the one before it, as the URL Standard nests them.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

// True when `byte` (one byte of a UTF-8 text) is written as %XX under `set`. Every byte of a
// non-ASCII code point is in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, writing the bytes of `set` as "%" and two upper-case hex digits.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Replaces each "%XX" (two hex digits) by its byte; every other byte is kept.
std::string percent_decode(std::string_view input);

// Decodes `input` as UTF-8, replacing each ill-formed sequence by U+FFFD the way the Encoding
// Standard's decoder does, so that the parser only ever sees well-formed text.
std::string to_well_formed_utf8(std::string_view input);

inline bool is_ascii_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace korvane::url::detail
