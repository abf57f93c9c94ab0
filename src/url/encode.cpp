/*
 * Percent-encodes, percent-decodes and repairs UTF-8, one byte at a time. in_encode_set decides
 * each byte by recursing into the set that its own set contains, and append_percent_encoded
 * applies that decision byte by byte. percent_decode and to_well_formed_utf8 each make one forward
 * pass and share no state.
 */
#include "url/encode.hpp"

namespace korvane::url::detail {

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // C0 controls and everything above "~" (DEL and every byte of a non-ASCII code point).
  if (byte < 0x20 || byte > 0x7E) return true;
  const char c = static_cast<char>(byte);
  // Each wider set first asks the set it contains, then adds its own characters. The ranges are
  // ASCII spans, so '[' to '^' also takes '\' and ']', and '$' to '&' takes '%'.
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(byte, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(byte, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(byte, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::Component:
      return in_encode_set(byte, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    case EncodeSet::FormUrlencoded:
      return in_encode_set(byte, EncodeSet::Component) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
  }
  // Reached only for a value outside the enumerators; such a set encodes every byte.
  return true;
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      out += '%';
      // The high nibble comes first, then the low one: a space, 0x20, becomes "%20", and the two
      // bytes of "é", 0xC3 0xA9, become "%C3%A9".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must exist and be hex, otherwise the '%' is copied as it is. "%4a" gives 4*16+10
    // = 74, "J", while "%4" at the end or "%zz" stay unchanged; the decoded bytes are not checked
    // as UTF-8.
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex(input[i + 1]) && is_ascii_hex(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

std::string to_well_formed_utf8(std::string_view input) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(input.size());
  std::size_t i = 0;
  while (i < input.size()) {
    const auto lead = static_cast<unsigned char>(input[i]);
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead < 0x80) {
      out += input[i++];
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest well-formed prefix is dropped as one U+FFFD; the byte that broke it starts over.
    std::size_t j = i + 1;
    std::size_t seen = 0;
    while (seen < needed && j < input.size()) {
      const auto byte = static_cast<unsigned char>(input[j]);
      if (byte < lower || byte > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    // With "\xE2\x82A", E2 needs two more bytes but only 82 fits, so one U+FFFD is written and 'A'
    // is read again as its own character.
    if (seen == needed) {
      out.append(input.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

}  // namespace korvane::url::detail
