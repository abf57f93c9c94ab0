/*
 * Readers for the non-template value types. Each one takes tokens from a Cursor and, on a
 * mismatch, records an error there and answers false. The string and boolean readers peek first,
 * so a wrong token is reported where it stands. The double reader and the nlohmann::json reader
 * take the token at once.
 */
#include "json/reader.hpp"

namespace korvane::json::detail {

bool Reader<std::string>::read(Cursor& c, std::string& out) {
  const Token& t = c.peek();
  if (t.kind != TokenKind::string) return c.invalid_type(t, "a string");
  // The text comes from the tape, so escapes are already decoded.
  out = c.text(c.next());
  return true;
}

bool Reader<bool>::read(Cursor& c, bool& out) {
  const Token& t = c.peek();
  if (t.kind != TokenKind::boolean) return c.invalid_type(t, "a boolean");
  out = c.next().boolean;
  return true;
}

// Integer tokens are accepted as well and converted. Above 2^53 they may round to the nearest
// double.
bool Reader<double>::read(Cursor& c, double& out) {
  const Token& t = c.next();
  switch (t.kind) {
    case TokenKind::floating:
      out = t.floating;
      return true;
    case TokenKind::integer:
      out = static_cast<double>(t.integer);
      return true;
    case TokenKind::unsigned_integer:
      out = static_cast<double>(t.unsigned_integer);
      return true;
    default:
      return c.invalid_type(t, "f64");
  }
}

// Any value, held whole: numbers as the parser gives them (64-bit integers stay integers),
// objects with their keys in ascending order and, for a key given twice, its last value.
bool Reader<nlohmann::json>::read(Cursor& c, nlohmann::json& out) {
  const Token& t = c.next();
  switch (t.kind) {
    case TokenKind::null:
      out = nullptr;
      return true;
    case TokenKind::boolean:
      out = t.boolean;
      return true;
    case TokenKind::integer:
      out = t.integer;
      return true;
    case TokenKind::unsigned_integer:
      out = t.unsigned_integer;
      return true;
    case TokenKind::floating:
      out = t.floating;
      return true;
    case TokenKind::string:
      out = std::string(c.text(t));
      return true;
    case TokenKind::begin_object: {
      // enter counts nesting depth and fails once the limit is reached.
      if (!c.enter(t)) return false;
      out = nlohmann::json::object();
      for (;;) {
        // Inside an object the tape gives, for each member, a key token and then its value, and
        // finally end_object.
        const Token& key = c.next();
        if (key.kind == TokenKind::end_object) break;
        if (key.kind == TokenKind::error) return c.fail_token(key);
        nlohmann::json value;
        if (!read(c, value)) return false;
        // The value is read before being stored under its key, so a repeated key overwrites the
        // earlier value.
        out[std::string(c.text(key))] = std::move(value);
      }
      c.leave();
      return true;
    }
    case TokenKind::begin_array: {
      if (!c.enter(t)) return false;
      out = nlohmann::json::array();
      while (c.peek().kind != TokenKind::end_array) {
        // The new element is read in place. On failure it stays in `out`, but the caller only sees
        // false.
        if (!read(c, out.emplace_back())) return false;
      }
      // Consumes the end_array that ended the loop.
      c.next();
      c.leave();
      return true;
    }
    case TokenKind::error:
      return c.fail_token(t);
    // A key or closing bracket where a value should start is reported as "expected value" at that
    // token's end.
    case TokenKind::key:
    case TokenKind::end_object:
    case TokenKind::end_array:
      break;
  }
  return c.fail("expected value", t.end);
}

}  // namespace korvane::json::detail
