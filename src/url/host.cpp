/*
 * Turns a URL's host text into its serialized form. A bracketed host goes through parse_ipv6 and
 * serialize_ipv6, and an opaque host is checked for forbidden characters, then percent-encoded.
 * Any other host is percent-decoded, made well-formed UTF-8, passed to domain_to_ascii and checked
 * again. When its last label is a number, it is read by parse_ipv4 and written back in dotted
 * decimal. Each failure returns a ParseError of one kind.
 */
#include "url/host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "url/encode.hpp"
#include "url/idna.hpp"

namespace korvane::url::detail {

namespace {

using Kind = ParseError::Kind;

std::unexpected<ParseError> fail(Kind kind) { return std::unexpected(ParseError(kind)); }

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// The domain set adds every C0 control, '%' and DEL to the host set.
bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Always returns at least one part, empty ones included: "a.b." gives "a", "b" and "", and ""
// gives one empty part, so callers may read back() unchecked.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values past 2^32 are all too large for an address; saturating keeps the arithmetic defined for
// arbitrarily long digit runs.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal; an empty rest ("0x") is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // A lone "0" stays decimal, "0x" with nothing after it gives 0, and "08" fails because 8 is not
  // an octal digit.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    int digit = 0;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Clamping at 2^40 keeps value*16+15 within 64 bits. It still exceeds every limit that
    // parse_ipv4 tests, so a long run fails there instead of wrapping.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// Whether a domain is to be read as an IPv4 address: its last label (a trailing dot aside) is all
// digits or a valid IPv4 number.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // A trailing dot is ignored once: "example.com." tests "com". For ".", the empty label left is
  // refused by parse_ipv4_number, and "" returns false.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(Kind::InvalidIpv4Address);
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail(Kind::InvalidIpv4Address);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(Kind::InvalidIpv4Address);
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail(Kind::InvalidIpv4Address);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

using Ipv6 = std::array<std::uint16_t, 8>;

std::expected<Ipv6, ParseError> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> char { return i < n ? input[i] : '\0'; };
  auto eof = [&] { return p >= n; };
  const auto bad = fail(Kind::InvalidIpv6Address);

  // A leading ':' is accepted only as "::", which also opens the compressed run at piece 1.
  if (at(p) == ':' && !eof()) {
    if (at(p + 1) != ':' || p + 1 >= n) return bad;
    p += 2;
    compress = ++piece;
  }
  while (!eof()) {
    if (piece == 8) return bad;
    // A ':' where a piece should start is the second half of "::"; a second "::" fails.
    if (input[p] == ':') {
      if (compress) return bad;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    // At most four hex digits are read; a fifth is left as a character that is neither ':' nor
    // '.', and it fails below.
    while (length < 4 && !eof() && is_ascii_hex(input[p])) {
      value = value * 16 + static_cast<std::uint32_t>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (!eof() && input[p] == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return bad;
      // The digits just read are reread as the first decimal number, and two pieces must still be
      // free for the four numbers.
      p -= length;
      if (piece > 6) return bad;
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad;
          }
        }
        if (eof() || !is_ascii_digit(input[p])) return bad;
        while (!eof() && is_ascii_digit(input[p])) {
          const auto number = static_cast<std::uint32_t>(input[p] - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return bad;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return bad;
          ++p;
        }
        // Two numbers make one 16-bit piece: 192 then 168 gives 192*256+168 = 0xc0a8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad;
      break;
    }
    if (!eof() && input[p] == ':') {
      ++p;
      if (eof()) return bad;
    } else if (!eof()) {
      return bad;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // The pieces written after "::" are moved to the end. For "1::2", piece 0 is 1, the second colon
  // sets compress to 2, and 2 lands in piece 2; one swap with piece 7 then gives 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // best starts at 1, so only runs of two or more zeros qualify, and the strict '>' keeps the
  // first of equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = (j == i) ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // The piece before has already written its ':', so one more makes "::"; at the start, both
      // colons are needed. The rest of the run is then skipped, so 2001:db8:0:0:0:0:0:1 is written
      // "[2001:db8::1]".
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    std::uint16_t value = address[i];
    // The do-while loop makes a zero piece still write "0"; pieces are lower-case with no leading
    // zeros.
    do {
      piece.insert(piece.begin(), kHex[value & 0xF]);
      value = static_cast<std::uint16_t>(value >> 4);
    } while (value != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::expected<std::string, ParseError> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) return fail(Kind::InvalidDomainCharacter);
  }
  std::string out;
  // Only bytes outside 0x20 to 0x7E are encoded; a '%' is neither refused nor decoded here.
  append_percent_encoded(out, input, EncodeSet::C0Control);
  return out;
}

}  // namespace

std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // The closing ']' is required, so "[::1" fails. The brackets are stripped before parsing, and
    // serialize_ipv6 writes them back.
    if (input.size() < 2 || input.back() != ']') return fail(Kind::InvalidIpv6Address);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);

  // Decoding comes first, so "%41" is read as "A", and the decoded bytes are made well-formed
  // UTF-8 before domain_to_ascii sees them.
  const std::string domain = to_well_formed_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  for (const char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return fail(Kind::InvalidDomainCharacter);
  }
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    return serialize_ipv4(*address);
  }
  return ascii;
}

}  // namespace korvane::url::detail
