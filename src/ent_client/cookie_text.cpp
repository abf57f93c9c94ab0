/*
 * Joins name/value pairs into Cookie header text and refuses the whole text if any byte falls
 * outside tab and 0x20-0x7E; splits stored text back at each "; ".
 */
#include "ent_client/cookie_text.hpp"

#include <string_view>

namespace korvane::ent_client {

std::optional<std::string> cookie_header_text(const CookiePairs& cookies) {
  if (cookies.empty()) return std::nullopt;
  std::string text;
  for (const auto& [name, value] : cookies) {
    if (!text.empty()) text += "; ";
    text += name;
    text += '=';
    text += value;
  }
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A single bad byte, say a "\n" in one value, drops the whole header, not just that pair.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return text;
}

std::vector<std::string> split_cookie_text(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    const auto sep = text.find("; ");
    // With no "; " left, substr(0, npos) takes the rest: empty text gives one empty piece, and
    // "a=1; b=2" gives "a=1" and "b=2".
    pieces.emplace_back(text.substr(0, sep));
    if (sep == std::string_view::npos) break;
    text.remove_prefix(sep + 2);
  }
  return pieces;
}

}  // namespace korvane::ent_client
