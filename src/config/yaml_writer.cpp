#include "config/yaml_writer.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "config/utf8.hpp"
#include "config/yaml_scalar.hpp"

namespace korvane::config::yaml {
namespace {

// Characters that can only be written escaped in a double-quoted scalar: those YAML
// does not allow as they are, the byte-order mark, and tab, carriage return and the
// Unicode line breaks, which a reader would fold or normalise.
bool needs_escape(char32_t c) {
  if (c == U'\n') return false;
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x7F) return false;
  if (c <= 0x9F) return true;  // C1 controls and NEL
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) return true;
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether a one-line text may stand unquoted as a block mapping's value and read back
// as itself.
bool plain_allowed(std::string_view t) {
  if (t.empty() || resolve_plain(t) != PlainKind::String) return false;
  if (t.front() == ' ' || t.back() == ' ') return false;
  if ((t.starts_with("---") || t.starts_with("...")) && (t.size() == 3 || is_blank(t[3]))) return false;

  constexpr std::string_view kIndicators = ",[]{}#&*!|>'\"%@`";
  const char first = t.front();
  if (kIndicators.find(first) != std::string_view::npos) return false;
  if ((first == '-' || first == '?' || first == ':') && (t.size() == 1 || is_blank(t[1]))) return false;

  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ':' && (i + 1 == t.size() || is_blank(t[i + 1]))) return false;
    if (t[i] == '#' && i > 0 && is_blank(t[i - 1])) return false;
  }
  return true;
}

std::string single_quoted(std::string_view t) {
  std::string out = "'";
  for (char c : t) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// The escapes of a double-quoted scalar that have a letter of their own.
const char* short_escape(char32_t c) {
  switch (c) {
    // clang-format off
    case U'"': return "\\\"";
    case U'\\': return "\\\\";
    case 0x00: return "\\0";
    case 0x07: return "\\a";
    case 0x08: return "\\b";
    case 0x09: return "\\t";
    case 0x0A: return "\\n";
    case 0x0B: return "\\v";
    case 0x0C: return "\\f";
    case 0x0D: return "\\r";
    case 0x1B: return "\\e";
    case 0x85: return "\\N";
    case 0x2028: return "\\L";
    case 0x2029: return "\\P";
    // clang-format on
    default:
      return nullptr;
  }
}

std::string double_quoted(std::string_view t, const std::vector<char32_t>& cps) {
  std::string out = "\"";
  std::size_t byte = 0;
  for (char32_t c : cps) {
    const std::size_t len = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (const char* escape = short_escape(c)) {
      out += escape;
    } else if (!needs_escape(c)) {
      out.append(t.substr(byte, len));
    } else if (c <= 0xFF) {
      out += fmt::format("\\x{:02X}", static_cast<std::uint32_t>(c));
    } else {
      out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
    }
    byte += len;
  }
  out += '"';
  return out;
}

// A literal block under `url`, its content indented by four spaces. The chomping
// indicator keeps the trailing line feeds exactly; the indentation indicator is
// given when the first lines start with spaces, which a reader would otherwise take
// for indentation.
std::string literal_block(std::string_view t) {
  std::size_t trailing = 0;
  while (trailing < t.size() && t[t.size() - 1 - trailing] == '\n') ++trailing;
  const bool only_breaks = trailing == t.size();
  std::string_view content = trailing > 0 ? t.substr(0, t.size() - 1) : t;

  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = content.find('\n', start);
    lines.push_back(content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  bool indent_indicator = false;
  for (std::string_view line : lines) {
    if (line.starts_with(' ')) indent_indicator = true;
    if (line.find_first_not_of(' ') != std::string_view::npos) break;
  }
  const char* chomp = trailing == 0 ? "-" : (trailing == 1 && !only_breaks) ? "" : "+";

  std::string out = fmt::format("|{}{}\n", indent_indicator ? "2" : "", chomp);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) out.append("    ").append(lines[i]);
    // The header's own line feed ends the output's first line; the last content line
    // gets its line feed here too, so every line of the file ends with one.
    out += '\n';
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> write_establishment_config(const EstablishmentConfig& config) {
  std::string url_line;
  if (!config.server.url) {
    url_line = "null\n";
  } else {
    const std::string& t = *config.server.url;
    std::vector<char32_t> cps;
    if (!decode_utf8(t, cps)) return std::unexpected("the server address is not valid UTF-8 text");
    bool escape = false;
    bool line_feed = false;
    for (char32_t c : cps) {
      escape = escape || needs_escape(c);
      line_feed = line_feed || c == U'\n';
    }
    if (escape) {
      url_line = double_quoted(t, cps) + "\n";
    } else if (line_feed) {
      url_line = literal_block(t);
    } else if (plain_allowed(t)) {
      url_line = t + "\n";
    } else {
      url_line = single_quoted(t) + "\n";
    }
  }

  auto flag = [](bool b) { return b ? "true" : "false"; };
  const FeatureFlags& f = config.features;
  return fmt::format(
      "server:\n"
      "  url: {}"
      "features:\n"
      "  chat: {}\n"
      "  notifications: {}\n"
      "  videoconference: {}\n"
      "  matrix: {}\n",
      url_line, flag(f.chat), flag(f.notifications), flag(f.videoconference), flag(f.matrix));
}

}  // namespace korvane::config::yaml
