/*
 * Writes JSON text into a caller's string, driven by a stream of calls that open and close
 * containers, name keys and give scalars. A stack of levels records whether each open container
 * already has an item, which decides whether a comma comes first. The flag after_key_ lets the
 * value that follows a key skip that separator step. With a nonzero indent each item starts a new
 * line, indented by depth times indent spaces. value() feeds a whole nlohmann::json tree through
 * the same calls, and write_value does so with no indent.
 */
#include "json/emitter.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "json/record.hpp"  // write_value
#include "json/text_format.hpp"

namespace korvane::json::detail {

// The indent counts the open levels: inside two open containers with indent 2, the line starts
// with four spaces.
void Emitter::new_line() {
  out_.push_back('\n');
  out_.append(levels_.size() * static_cast<std::size_t>(indent_), ' ');
}

// An array element, or the top value: a separator when needed. After a key, the value
// follows the key directly.
void Emitter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // The top value has no container, so it gets no comma and no new line.
  if (levels_.empty()) return;
  // Only the second and later items get a comma.
  if (levels_.back().has_items) out_.push_back(',');
  levels_.back().has_items = true;
  if (indent_ > 0) new_line();
}

void Emitter::open(char bracket) {
  // The separator runs before the new level is pushed, so the bracket sits at its container's
  // depth.
  before_value();
  out_.push_back(bracket);
  levels_.push_back({});
}

void Emitter::close(char bracket) {
  // Read before the pop. An empty container closes on the same line, giving "[]" or "{}".
  const bool had_items = levels_.back().has_items;
  levels_.pop_back();
  // Popping first puts the closing bracket at the depth of the line that opened it.
  if (indent_ > 0 && had_items) new_line();
  out_.push_back(bracket);
}

void Emitter::begin_object() { open('{'); }
void Emitter::end_object() { close('}'); }
void Emitter::begin_array() { open('['); }
void Emitter::end_array() { close(']'); }

void Emitter::key(std::string_view key) {
  // Must be called inside an open object. It uses the same separator rule as before_value, then
  // marks the level so the value is written straight after the colon.
  if (levels_.back().has_items) out_.push_back(',');
  levels_.back().has_items = true;
  if (indent_ > 0) new_line();
  append_escaped(out_, key);
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
}

void Emitter::null() {
  before_value();
  out_ += "null";
}

void Emitter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Emitter::integer(std::int64_t value) {
  before_value();
  // 24 bytes hold any 64-bit integer with its sign.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
}

void Emitter::unsigned_integer(std::uint64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
}

void Emitter::floating(double value) {
  // Going through null() keeps a single separator step for this value.
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += format_double(value);
}

void Emitter::string(std::string_view value) {
  before_value();
  append_escaped(out_, value);
}

void Emitter::value(const nlohmann::json& root) {
  using json = nlohmann::json;
  struct Frame {
    const json* container;
    json::const_iterator it;
  };
  std::vector<Frame> stack;
  const auto emit = [&](const json& v) {
    switch (v.type()) {
      case json::value_t::object:
        begin_object();
        stack.push_back({&v, v.cbegin()});
        break;
      case json::value_t::array:
        begin_array();
        stack.push_back({&v, v.cbegin()});
        break;
      // Binary data has no JSON form and is written as an array of byte numbers.
      case json::value_t::binary:
        begin_array();
        for (std::uint8_t byte : v.get_binary()) unsigned_integer(byte);
        end_array();
        break;
      case json::value_t::boolean:
        boolean(v.get<bool>());
        break;
      case json::value_t::number_integer:
        integer(v.get<std::int64_t>());
        break;
      case json::value_t::number_unsigned:
        unsigned_integer(v.get<std::uint64_t>());
        break;
      case json::value_t::number_float:
        floating(v.get<double>());
        break;
      case json::value_t::string:
        string(v.get_ref<const std::string&>());
        break;
      case json::value_t::null:
      case json::value_t::discarded:
        null();
        break;
    }
  };

  emit(root);
  while (!stack.empty()) {
    // Each frame holds the container being walked and its next child.
    Frame& frame = stack.back();
    const json* container = frame.container;
    // All children are written, so the bracket is closed.
    if (frame.it == container->cend()) {
      if (container->is_object()) {
        end_object();
      } else {
        end_array();
      }
      stack.pop_back();
      continue;
    }
    // The iterator is advanced before emit, because emit may push a frame and reallocate the
    // stack, which would leave `frame` dangling.
    const json::const_iterator it = frame.it++;
    if (container->is_object()) key(it.key());
    emit(*it);  // may grow the stack: `frame` is not used past this point
  }
}

}  // namespace korvane::json::detail

namespace korvane::json {

std::string write_value(const nlohmann::json& value) {
  std::string out;
  detail::Emitter emitter(out, 0);
  emitter.value(value);
  return out;
}

}  // namespace korvane::json
