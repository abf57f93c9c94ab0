// The reader's view of one JSON value: a flat list of tokens taken from the raw text
// through nlohmann's SAX parser (or from an already parsed value), and a cursor that the
// record readers walk while keeping the first failure with its position.
//
// The text is tokenised whole before any record is read, but a syntax error only becomes
// a token of its own where it occurred, so a record that fails earlier still reports its
// own failure first, just as a reader that stops at the first problem would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"

namespace korvane::json::detail {

enum class TokenKind : std::uint8_t {
  null,
  boolean,
  integer,           // a negative integer (or -0) that fits in 64 bits
  unsigned_integer,  // a non-negative integer that fits in 64 bits
  floating,          // anything else numeric: a fraction, an exponent, or out of the 64-bit range
  string,
  begin_object,
  key,
  end_object,
  begin_array,
  end_array,
  error,  // a syntax error at this point; `text` holds the whole message
};

struct Token {
  TokenKind kind = TokenKind::error;
  union {  // the member named by `kind`
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer;
    double floating;
    bool boolean;
  };
  std::size_t end = 0;  // byte offset just after the token in the text
  // The decoded string or key, or an error's message, kept in the tape's `strings` so that
  // tokens stay plain values that move cheaply.
  std::size_t text_offset = 0;
  std::size_t text_size = 0;
};

struct Tape {
  static Tape from_text(std::string_view text);
  static Tape from_value(const nlohmann::json& value);

  std::string_view text_of(const Token& token) const { return {strings.data() + token.text_offset, token.text_size}; }
  void set_text(Token& token, std::string_view value) {
    token.text_offset = strings.size();
    token.text_size = value.size();
    strings.append(value);
  }

  std::vector<Token> tokens;  // always ends with an error token, so a walk never runs off the end
  std::string strings;
  std::string_view text;
  bool has_text = false;
};

// Nesting deeper than this fails instead of exhausting the stack of the recursive readers.
inline constexpr int kMaxDepth = 128;

class Cursor {
 public:
  explicit Cursor(const Tape& tape) : tape_(tape) {}

  const Token& peek() const { return tape_.tokens[pos_]; }
  const Token& next() { return tape_.tokens[pos_++]; }
  // The token that next() gave last.
  const Token& peek_back() const { return tape_.tokens[pos_ - 1]; }
  bool from_text() const { return tape_.has_text; }
  std::string_view text(const Token& token) const { return tape_.text_of(token); }

  // Each returns false, keeping the message as the read's failure.
  bool fail(std::string message, std::size_t offset);
  bool fail_at_end_of(std::string message, const Token& token) { return fail(std::move(message), token.end); }
  bool fail_token(const Token& error_token);
  // "invalid type: <what the token is>, expected <expected>"; a syntax error token reports itself.
  bool invalid_type(const Token& token, std::string_view expected);
  // "invalid value: <what the token is>, expected <expected>".
  bool invalid_value(const Token& token, std::string_view expected);

  // Skips one whole value, whatever it holds.
  bool skip_value();
  // Entering an object or array at `bracket`: fails past the nesting limit.
  bool enter(const Token& bracket);
  void leave() { --depth_; }

  // After a record's last field when its array goes on: "trailing characters" in text,
  // "invalid length N, expected fewer elements in array" for a parsed value.
  bool fail_array_too_long(std::size_t consumed);
  // After the top value: only whitespace may follow.
  bool finish();

  const std::optional<Error>& error() const { return error_; }

 private:
  std::size_t last_end() const { return pos_ == 0 ? 0 : tape_.tokens[pos_ - 1].end; }

  const Tape& tape_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::optional<Error> error_;
};

// What a token is, as a message names it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "map", "sequence".
std::string describe_token(const Token& token, std::string_view text);

}  // namespace korvane::json::detail
