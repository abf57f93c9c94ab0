// Strict record reading and the writers of every JSON form the program produces.
//
//   json::read<T>(text)          the whole text must be one value of T (whitespace around it only);
//                                objects with duplicate keys, integers written with a fraction or an
//                                exponent, trailing characters and a byte-order mark all fail.
//   json::read_value<T>(value)   the same rules for a value that arrives already parsed (command
//                                arguments); its messages carry no position.
//   json::write<T>(value)        compact text: fields in declaration order, absent optionals as null.
//   json::write_pretty<T>(value) the same, indented by two spaces (the preferences file).
//   json::write_value(value)     compact text of a nlohmann::json, escaped and numbered the same way.
//
// T is a described record (see describe.hpp), a std::vector or std::optional of one, or a plain
// value type (std::string, bool, integers, double, nlohmann::json).
//
// Failure messages follow one wording: "invalid type: string \"x\", expected struct ChatRoom",
// "missing field `_id`", "duplicate field `_id`", "invalid length 3, expected struct ChatRoom with 6
// elements", "invalid value: integer `-5`, expected u64", "trailing characters", ... followed, for
// text, by " at line L column C" (bytes from the start of the line).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/describe.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace korvane::json {

template <class T>
std::expected<T, Error> read(std::string_view text) {
  detail::Tape tape = detail::Tape::from_text(text);
  return detail::read_whole<T>(tape);
}

template <class T>
std::expected<T, Error> read_value(const nlohmann::json& value) {
  detail::Tape tape = detail::Tape::from_value(value);
  return detail::read_whole<T>(tape);
}

template <class T>
std::string write(const T& value) {
  std::string out;
  detail::Emitter emitter(out, 0);
  detail::Writer<T>::write(emitter, value);
  return out;
}

template <class T>
std::string write_pretty(const T& value) {
  std::string out;
  detail::Emitter emitter(out, 2);
  detail::Writer<T>::write(emitter, value);
  return out;
}

std::string write_value(const nlohmann::json& value);

}  // namespace korvane::json
