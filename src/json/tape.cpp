/*
 * Turns JSON text, or an already parsed nlohmann::json, into a flat Tape of tokens, and implements
 * the Cursor's failure and position reporting. For text, the nlohmann SAX parser drives a
 * TapeBuilder through a CountingIterator that records how many bytes have been read, so each token
 * gets the offset where it ends. On a syntax error the builder rewords the parser's message from
 * what it saw last and the bytes after it, and stores it as an error token. Every tape ends with
 * an error token, either that one or a sentinel, so a reader that runs past the value meets an
 * error rather than the end. Cursor records only its first failure and, for text tapes, adds " at
 * line L column C".
 */
#include "json/tape.hpp"

#include <fmt/format.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "json/text_format.hpp"

namespace korvane::json::detail {

namespace {

// JSON whitespace only: space, tab, line feed and carriage return.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

// Line and column of a byte offset: lines from 1, the column counts the bytes before the
// offset on its line.
std::string position_suffix(std::string_view text, std::size_t offset) {
  // Offsets past the end are clamped to the end of the text.
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format(" at line {} column {}", line, offset - line_start);
}

// The parser reads the text through this iterator, which tells us how far it has got: the
// SAX events carry no position of their own.
struct ReadState {
  // begin is the first byte of the text, and consumed is the index of the last byte read plus one.
  const char* begin = nullptr;
  std::size_t consumed = 0;
  // Becomes true once the parser has compared its iterator with the end and found them equal.
  bool reached_end = false;
};

class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, ReadState* state) : p_(p), state_(state) {}

  reference operator*() const {
    // Each dereference records how far the parser has read.
    state_->consumed = static_cast<std::size_t>(p_ - state_->begin) + 1;
    return *p_;
  }
  CountingIterator& operator++() {
    ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++p_;
    return old;
  }
  bool operator==(const CountingIterator& other) const {
    const bool same = p_ == other.p_;
    // The parser makes this comparison when it checks for end of input, so equality means the
    // whole text has been looked at.
    if (same) state_->reached_end = true;
    return same;
  }
  bool operator!=(const CountingIterator& other) const { return !(*this == other); }

 private:
  const char* p_;
  ReadState* state_;
};

// What the builder saw last, which tells classify what the parser was expecting when it failed.
enum class Last : std::uint8_t { nothing, value, begin_object, begin_array, key };

// The checks run in order. The lone-leading-surrogate wording is tested before the general
// "surrogate" one, and anything unmatched counts as a bad escape.
std::string string_error(std::string_view what) {
  if (what.find("control character") != std::string_view::npos)
    return "control character (\\u0000-\\u001F) found while parsing a string";
  if (what.find("missing closing quote") != std::string_view::npos) return "EOF while parsing a string";
  if (what.find("must be followed by U+DC00") != std::string_view::npos) return "lone leading surrogate in hex escape";
  if (what.find("ill-formed UTF-8") != std::string_view::npos) return "invalid unicode code point";
  if (what.find("surrogate") != std::string_view::npos) return "invalid unicode code point";
  return "invalid escape";
}

class TapeBuilder {
 public:
  using json = nlohmann::json;

  TapeBuilder(Tape& tape, ReadState& state) : tape_(tape), state_(state) {}

  bool null() { return scalar(TokenKind::null); }
  bool boolean(bool value) {
    // A literal ends where reading stopped.
    Token& t = push(TokenKind::boolean, state_.consumed);
    t.boolean = value;
    return done_value();
  }
  bool number_integer(json::number_integer_t value) {
    // Numbers end one byte earlier than reading stopped; see number_end.
    Token& t = push(TokenKind::integer, number_end());
    t.integer = value;
    return done_value();
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Token& t = push(TokenKind::unsigned_integer, number_end());
    t.unsigned_integer = value;
    return done_value();
  }
  // Only the converted value is kept; the raw spelling is ignored.
  bool number_float(json::number_float_t value, const std::string& /*raw*/) {
    Token& t = push(TokenKind::floating, number_end());
    t.floating = value;
    return done_value();
  }
  bool string(std::string& value) {
    Token& t = push(TokenKind::string, state_.consumed);
    // The decoded string is stored in the tape, and the token refers to it.
    tape_.set_text(t, value);
    return done_value();
  }
  bool binary(json::binary_t& /*value*/) { return true; }  // never produced by JSON text
  bool start_object(std::size_t /*elements*/) {
    push(TokenKind::begin_object, state_.consumed);
    // containers_ gives classify the innermost container: true for an object, false for an array.
    containers_.push_back(true);
    last_ = Last::begin_object;
    return true;
  }
  bool key(std::string& value) {
    // Keys are tokens of their own, placed before their value.
    Token& t = push(TokenKind::key, state_.consumed);
    tape_.set_text(t, value);
    last_ = Last::key;
    return true;
  }
  bool end_object() {
    push(TokenKind::end_object, state_.consumed);
    // Closing a container counts as a finished value, so a following error is judged as "after a
    // value".
    containers_.pop_back();
    return done_value();
  }
  bool start_array(std::size_t /*elements*/) {
    push(TokenKind::begin_array, state_.consumed);
    containers_.push_back(false);
    last_ = Last::begin_array;
    return true;
  }
  bool end_array() {
    push(TokenKind::end_array, state_.consumed);
    containers_.pop_back();
    return done_value();
  }

  bool parse_error(std::size_t position, const std::string& /*last_token*/, const nlohmann::detail::exception& ex) {
    // The parser's own position is used only for number overflow and for errors inside a string,
    // number or literal. Otherwise classify places the error by the text after the last good
    // token.
    auto [message, offset] = classify(position, ex.what());
    Token& t = push(TokenKind::error, offset);
    tape_.set_text(t, message + position_suffix(tape_.text, offset));
    // Returning false stops the parse, so this error token is the last token on the tape.
    return false;
  }

 private:
  Token& push(TokenKind kind, std::size_t end) {
    // last_end_ keeps the end of the newest token, which is where classify starts reading when an
    // error comes.
    Token& t = tape_.tokens.emplace_back();
    t.kind = kind;
    t.end = end;
    last_end_ = end;
    return t;
  }
  bool scalar(TokenKind kind) {
    push(kind, state_.consumed);
    return done_value();
  }
  bool done_value() {
    last_ = Last::value;
    return true;
  }
  // The parser reads one character past a number (unless the text ends there) before
  // it hands the number over.
  std::size_t number_end() const { return state_.reached_end ? state_.consumed : state_.consumed - 1; }

  // Words a syntax error the way the rest of the reader's messages are worded, from where
  // the last good token ended and what the text holds after it.
  std::pair<std::string, std::size_t> classify(std::size_t position, std::string_view what) const {
    // The message and offset depend on last_ and on the first non-space byte after the last token.
    // Offsets point one past the offending byte, or at the text's end for EOF.
    const std::string_view text = tape_.text;
    const std::size_t n = text.size();
    // Overflow is reported at the parser's position, whatever came before it.
    if (what.find("number overflow") != std::string_view::npos) return {"number out of range", position};

    // Chooses the wording for the byte where a value should begin. A quote gives a string error,
    // '-' or a digit gives "invalid number", and t, f or n give "expected ident", all at the
    // parser's position. Any other byte gives "expected value" just past it.
    const auto value_start = [&](std::size_t k) -> std::pair<std::string, std::size_t> {
      if (k >= n) return {"EOF while parsing a value", n};
      const char c = text[k];
      if (c == '"') return {string_error(what), position};
      if (c == '-' || (c >= '0' && c <= '9')) return {"invalid number", position};
      if (c == 't' || c == 'f' || c == 'n') return {"expected ident", position};
      return {"expected value", k + 1};
    };
    // Only a string can start a key. Any other byte gives "key must be a string" just past it.
    const auto key_start = [&](std::size_t k) -> std::pair<std::string, std::size_t> {
      if (k >= n) return {"EOF while parsing a value", n};
      if (text[k] == '"') return {string_error(what), position};
      return {"key must be a string", k + 1};
    };

    // i is the first non-space byte after the last good token.
    const std::size_t i = skip_space(text, last_end_);
    switch (last_) {
      case Last::nothing:
        return value_start(i);
      case Last::begin_array:
        if (i >= n) return {"EOF while parsing a list", n};
        return value_start(i);
      case Last::begin_object:
        if (i >= n) return {"EOF while parsing an object", n};
        return key_start(i);
      case Last::key:
        if (i >= n) return {"EOF while parsing an object", n};
        // After a key only a colon may come; the value is judged after the colon and any space.
        if (text[i] != ':') return {"expected `:`", i + 1};
        return value_start(skip_space(text, i + 1));
      case Last::value:
        break;
    }
    // After a complete value inside a container, only a comma or that container's closing bracket
    // may follow.
    const bool in_object = !containers_.empty() && containers_.back();
    if (i >= n) return {in_object ? "EOF while parsing an object" : "EOF while parsing a list", n};
    // For "[1 2]" the number ends at offset 2, so i is 3, which holds '2' rather than a comma.
    // That gives "expected `,` or `]`" at offset 4, column 4.
    if (text[i] != ',') return {in_object ? "expected `,` or `}`" : "expected `,` or `]`", i + 1};
    const std::size_t j = skip_space(text, i + 1);
    // For "[1,]", i is 2 and holds the comma, j is 3 and holds ']', giving "trailing comma" at
    // offset 4.
    if (j < n && text[j] == (in_object ? '}' : ']')) return {"trailing comma", j + 1};
    return in_object ? key_start(j) : value_start(j);
  }

  Tape& tape_;
  ReadState& state_;
  std::vector<bool> containers_;  // true for an object
  // Until the first token arrives, last_ is `nothing`, so a failure at the start is judged as a
  // missing value.
  Last last_ = Last::nothing;
  std::size_t last_end_ = 0;
};

// Marks the end of the tape. Its end is the text's size, so a reader that goes past the value
// reports EOF there.
void push_sentinel(Tape& tape, std::string message) {
  Token& t = tape.tokens.emplace_back();
  t.kind = TokenKind::error;
  tape.set_text(t, message);
  t.end = tape.text.size();
}

// A parsed value walked without recursion: command arguments can nest as deep as the page likes.
void tokenise_value(Tape& tape, const nlohmann::json& root) {
  using json = nlohmann::json;
  // The same explicit-stack walk as Emitter::value, producing tokens instead of text. Tokens made
  // from a value carry no end offset.
  struct Frame {
    const json* container;
    json::const_iterator it;
  };
  std::vector<Frame> stack;
  const auto emit = [&](const json& v) {
    Token t;
    switch (v.type()) {
      case json::value_t::object:
        t.kind = TokenKind::begin_object;
        tape.tokens.push_back(std::move(t));
        stack.push_back({&v, v.cbegin()});
        return;
      case json::value_t::array:
        t.kind = TokenKind::begin_array;
        tape.tokens.push_back(std::move(t));
        stack.push_back({&v, v.cbegin()});
        return;
      // Binary data becomes an array of unsigned byte tokens, as Emitter::value writes it.
      case json::value_t::binary:
        t.kind = TokenKind::begin_array;
        tape.tokens.push_back(t);
        for (std::uint8_t byte : v.get_binary()) {
          Token b;
          b.kind = TokenKind::unsigned_integer;
          b.unsigned_integer = byte;
          tape.tokens.push_back(std::move(b));
        }
        t.kind = TokenKind::end_array;
        tape.tokens.push_back(std::move(t));
        return;
      case json::value_t::boolean:
        t.kind = TokenKind::boolean;
        t.boolean = v.get<bool>();
        break;
      case json::value_t::number_integer:
        // Non-negative signed integers become unsigned tokens. This matches what nlohmann's parser
        // reports for the same number in text, so both tape sources give the same token kinds.
        if (v.get<std::int64_t>() >= 0) {
          t.kind = TokenKind::unsigned_integer;
          t.unsigned_integer = static_cast<std::uint64_t>(v.get<std::int64_t>());
        } else {
          t.kind = TokenKind::integer;
          t.integer = v.get<std::int64_t>();
        }
        break;
      case json::value_t::number_unsigned:
        t.kind = TokenKind::unsigned_integer;
        t.unsigned_integer = v.get<std::uint64_t>();
        break;
      case json::value_t::number_float:
        t.kind = TokenKind::floating;
        t.floating = v.get<double>();
        break;
      case json::value_t::string:
        t.kind = TokenKind::string;
        tape.set_text(t, v.get_ref<const std::string&>());
        break;
      case json::value_t::null:
      case json::value_t::discarded:
        t.kind = TokenKind::null;
        break;
    }
    tape.tokens.push_back(std::move(t));
  };

  emit(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const json* container = frame.container;
    // Every child of this container is done, so its closing token goes in.
    if (frame.it == container->cend()) {
      Token t;
      t.kind = container->is_object() ? TokenKind::end_object : TokenKind::end_array;
      tape.tokens.push_back(std::move(t));
      stack.pop_back();
      continue;
    }
    // Advanced before emit, which may push a frame and invalidate `frame`.
    const json::const_iterator it = frame.it++;
    if (container->is_object()) {
      Token k;
      k.kind = TokenKind::key;
      tape.set_text(k, it.key());
      tape.tokens.push_back(std::move(k));
    }
    emit(*it);  // may grow the stack: `frame` is not used past this point
  }
}

}  // namespace

Tape Tape::from_text(std::string_view text) {
  Tape tape;
  tape.text = text;
  tape.has_text = true;
  // The parser would pass over a byte-order mark; a record's text must start with its value.
  if (text.starts_with("\xEF\xBB\xBF")) {
    push_sentinel(tape, "expected value" + position_suffix(text, 1));
    return tape;
  }
  ReadState state;
  state.begin = text.data();
  TapeBuilder builder(tape, state);
  const CountingIterator first(text.data(), &state);
  const CountingIterator last(text.data() + text.size(), &state);
  // Not strict: the parser stops after the value and the cursor judges what follows.
  const bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, false);
  // A successful parse means the value was complete. Any token read after it hits this EOF
  // sentinel. When the parse fails, parse_error has already added the last token.
  if (ok) push_sentinel(tape, "EOF while parsing a value" + position_suffix(text, text.size()));
  return tape;
}

Tape Tape::from_value(const nlohmann::json& value) {
  Tape tape;
  tokenise_value(tape, value);
  // A value tape has no text, so the sentinel's message has no position.
  push_sentinel(tape, "EOF while parsing a value");
  return tape;
}

bool Cursor::fail(std::string message, std::size_t offset) {
  // Only the first failure is kept. Callers returning false on the way out cannot replace it with
  // a vaguer message.
  if (!error_) {
    if (tape_.has_text) message += position_suffix(tape_.text, offset);
    error_ = Error{std::move(message)};
  }
  return false;
}

bool Cursor::fail_token(const Token& error_token) {
  // The error token's text already has its position.
  if (!error_) error_ = Error{std::string(text(error_token))};
  return false;
}

namespace {
// A bracket is judged where it stands, before the reader takes it; anything else once read.
std::size_t judged_at(const Token& token) {
  // An opening bracket's end is one past the bracket, so the report points at the bracket itself.
  // A tape made from a value has end 0, which stays 0.
  if ((token.kind == TokenKind::begin_object || token.kind == TokenKind::begin_array) && token.end > 0)
    return token.end - 1;
  return token.end;
}
}  // namespace

bool Cursor::invalid_type(const Token& token, std::string_view expected) {
  // When the token is a syntax error, that error is reported instead of a type mismatch.
  if (token.kind == TokenKind::error) return fail_token(token);
  return fail(fmt::format("invalid type: {}, expected {}", describe_token(token, text(token)), expected),
              judged_at(token));
}

bool Cursor::invalid_value(const Token& token, std::string_view expected) {
  if (token.kind == TokenKind::error) return fail_token(token);
  return fail(fmt::format("invalid value: {}, expected {}", describe_token(token, text(token)), expected),
              judged_at(token));
}

bool Cursor::skip_value() {
  // Takes exactly one value, counting brackets. A scalar leaves depth at 0 after one token, and
  // keys inside an object are passed over like scalars.
  int depth = 0;
  do {
    const Token& t = next();
    switch (t.kind) {
      case TokenKind::error:
        return fail_token(t);
      case TokenKind::begin_object:
      case TokenKind::begin_array:
        ++depth;
        break;
      case TokenKind::end_object:
      case TokenKind::end_array:
        --depth;
        break;
      default:
        break;
    }
  } while (depth > 0);
  return true;
}

bool Cursor::enter(const Token& bracket) {
  // The count goes up even when this fails.
  if (++depth_ >= kMaxDepth) return fail("recursion limit exceeded", bracket.end);
  return true;
}

bool Cursor::fail_array_too_long(std::size_t consumed) {
  // A value tape has no text to point into, so the remaining elements are skipped and counted. A
  // 2-field record given [1,2,3,4] reports "invalid length 4".
  if (!tape_.has_text) {
    std::size_t total = consumed;
    while (peek().kind != TokenKind::end_array) {
      if (!skip_value()) return false;
      ++total;
    }
    // The offset is ignored because the tape has no text.
    return fail(fmt::format("invalid length {}, expected fewer elements in array", total), 0);
  }
  const std::string_view text = tape_.text;
  // Judged from the text after the last token taken: the byte after the last field and its spaces.
  const std::size_t i = skip_space(text, last_end());
  if (i >= text.size()) return fail("EOF while parsing a list", text.size());
  if (text[i] != ',') return fail("trailing characters", i + 1);
  const std::size_t j = skip_space(text, i + 1);
  // A comma followed by ']' is a trailing comma. Any other element after the comma is reported one
  // past its first byte.
  if (j < text.size() && text[j] == ']') return fail("trailing comma", j + 1);
  return fail("trailing characters", std::min(j + 1, text.size()));
}

bool Cursor::finish() {
  // A parsed value ends with its last token.
  if (!tape_.has_text) return true;
  const std::size_t i = skip_space(tape_.text, last_end());
  // Any non-space byte after the value fails, one past that byte.
  if (i < tape_.text.size()) return fail("trailing characters", i + 1);
  return true;
}

// Gives the wording for the token in "invalid type" and "invalid value" messages. Keys, closing
// brackets and errors have none of their own.
std::string describe_token(const Token& token, std::string_view text) {
  switch (token.kind) {
    case TokenKind::null:
      return "null";
    case TokenKind::boolean:
      return token.boolean ? "boolean `true`" : "boolean `false`";
    case TokenKind::integer:
      return fmt::format("integer `{}`", token.integer);
    case TokenKind::unsigned_integer:
      return fmt::format("integer `{}`", token.unsigned_integer);
    case TokenKind::floating:
      return fmt::format("floating point `{}`", format_double(token.floating));
    case TokenKind::string:
      return "string " + quote_for_message(text);
    case TokenKind::begin_object:
      return "map";
    case TokenKind::begin_array:
      return "sequence";
    case TokenKind::key:
    case TokenKind::end_object:
    case TokenKind::end_array:
    case TokenKind::error:
      break;
  }
  return "unexpected token";
}

}  // namespace korvane::json::detail
