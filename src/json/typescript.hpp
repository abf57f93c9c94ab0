// The TypeScript shapes of described records, as the page receives them from json::write:
// one interface per record, its fields in declaration order, written once per record.
// The arguments of a command are written as the page sends them: a key with a default,
// or an optional one, may be left out.
//
//   std::string -> string        bool -> boolean        integers, double -> number
//   nlohmann::json -> unknown    std::optional<T> -> T | null (absent is written as null)
//   std::vector<T> -> T[]        a record -> its name    extra keys -> [key: string]: unknown
//   std::nullptr_t -> null
//
//   json::TypeScript ts;
//   ts.add<Dashboard>();             // Course, Homework, ... first, then Dashboard
//   ts.add_arguments<LoginArgs>();   // the records it holds are written as received
//   ts.type_of<std::vector<ChatRoom>>();  // "ChatRoom[]", ChatRoom written if it was not yet
//   ts.text();
#pragma once

#include <concepts>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/describe.hpp"

namespace korvane::json {

class TypeScript;

namespace detail {

template <class T>
struct TsType;

template <>
struct TsType<std::string> {
  static std::string name(TypeScript&) { return "string"; }
};

template <>
struct TsType<bool> {
  static std::string name(TypeScript&) { return "boolean"; }
};

template <>
struct TsType<double> {
  static std::string name(TypeScript&) { return "number"; }
};

template <std::integral I>
requires(!std::same_as<I, bool>) struct TsType<I> {
  static std::string name(TypeScript&) { return "number"; }
};

template <>
struct TsType<std::nullptr_t> {
  static std::string name(TypeScript&) { return "null"; }
};

template <>
struct TsType<nlohmann::json> {
  static std::string name(TypeScript&) { return "unknown"; }
};

template <class T>
struct TsType<std::optional<T>> {
  static std::string name(TypeScript& ts) {
    std::string inner = TsType<T>::name(ts);
    return inner == "unknown" ? inner : inner + " | null";
  }
};

template <class T>
struct TsType<std::vector<T>> {
  static std::string name(TypeScript& ts) {
    std::string inner = TsType<T>::name(ts);
    return (inner.find(' ') == std::string::npos ? inner : "(" + inner + ")") + "[]";
  }
};

template <Described T>
struct TsType<T> {
  static std::string name(TypeScript& ts);
};

// A key as a property name: bare when it is an identifier, quoted otherwise ("event-type").
std::string ts_property(std::string_view key);

}  // namespace detail

class TypeScript {
 public:
  // Writes T's interface, after those of the records it holds; a record already written is skipped.
  template <Described T>
  void add() {
    write<T>(false);
  }

  // The same for the arguments of a command.
  template <Described T>
  void add_arguments() {
    write<T>(true);
  }

  // The type of a value of T as the page receives it, after the interfaces of the records it holds.
  template <class T>
  std::string type_of() {
    return detail::TsType<T>::name(*this);
  }

  // Appends text of the caller's own (declarations that are not records).
  void append(std::string_view text) { out_ += text; }

  const std::string& text() const { return out_; }

 private:
  template <Described T>
  void write(bool arguments) {
    constexpr auto& desc = description<T>;
    if (!written_.emplace(desc.name).second) return;
    std::string body;
    auto line = [&](const auto& field) {
      using Member = typename std::remove_cvref_t<decltype(field)>::member_type;
      const bool may_be_left_out = arguments && field.presence != Presence::required;
      body += "  " + detail::ts_property(field.key) + (may_be_left_out ? "?: " : ": ") +
              detail::TsType<Member>::name(*this) + ";\n";
    };
    std::apply([&](const auto&... field) { (line(field), ...); }, desc.fields);
    if constexpr (requires { desc.extra; }) body += "  [key: string]: unknown;\n";
    out_ += "\nexport interface " + std::string(desc.name) + " {\n" + body + "}\n";
  }

  std::set<std::string_view> written_;
  std::string out_;
};

template <Described T>
std::string detail::TsType<T>::name(TypeScript& ts) {
  ts.add<T>();
  return std::string(description<T>.name);
}

}  // namespace korvane::json
