// libFuzzer target of the reading of rich text that desktop notifications show (poller::html_to_text): any bytes,
// markup or not, must give lines of valid UTF-8 text, never two empty lines in a row nor one at either end, no line
// of white space alone, and no control character but the line feeds between lines and the tabs that pre keeps.
// scripts/fuzz gives each input a time limit, so that a slow input is a finding too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "poller/html_text.hpp"

namespace {

// The code point at `at` and its length, or a length of 0 when the bytes there are not UTF-8.
std::pair<char32_t, std::size_t> utf8_at(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t len = b0 >= 0xF0 && b0 <= 0xF4   ? 4
                          : b0 >= 0xE0 && b0 <= 0xEF ? 3
                          : b0 >= 0xC2 && b0 <= 0xDF ? 2
                                                     : 0;
  if (len == 0 || at + len > s.size()) return {0, 0};
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, len};
}

bool is_ascii_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

void check_line(std::string_view line) {
  if (line.empty()) return;
  bool white = true;
  for (std::size_t at = 0; at < line.size();) {
    auto [cp, len] = utf8_at(line, at);
    if (len == 0) std::abort();
    if ((cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
        (cp & 0xFFFE) == 0xFFFE || cp == 0x10FFFD)
      std::abort();
    if (!is_ascii_space(cp)) white = false;
    at += len;
  }
  if (white) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = korvane::poller::html_to_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (text.starts_with('\n') || text.ends_with('\n') || text.find("\n\n\n") != std::string::npos) std::abort();
  std::string_view rest(text);
  for (;;) {
    const auto end = rest.find('\n');
    check_line(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
