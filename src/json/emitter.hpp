// The one place where JSON text is laid out: compact (no whitespace at all) or indented
// by a fixed number of spaces per level, members on their own lines, ": " after a key.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::json::detail {

class Emitter {
 public:
  // indent 0 writes compact text.
  Emitter(std::string& out, int indent) : out_(out), indent_(indent) {}

  void begin_object();
  void key(std::string_view key);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // Non-finite numbers have no JSON form and are written as null.
  void floating(double value);
  void string(std::string_view value);
  // A whole value, its object keys in ascending byte order; walked without recursion.
  void value(const nlohmann::json& value);

 private:
  struct Level {
    bool has_items = false;
  };
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();

  std::string& out_;
  int indent_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace korvane::json::detail
