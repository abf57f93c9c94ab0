// The generic writer: every field of a record in declaration order, an absent optional as
// null, then (for the records that keep them) the extra keys in ascending byte order at the
// same level.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/describe.hpp"
#include "json/emitter.hpp"

namespace korvane::json::detail {

// Declared only: a member type with no specialization below makes the writer fail to compile
// rather than write anything.
template <class T>
struct Writer;

template <>
struct Writer<std::string> {
  static void write(Emitter& e, const std::string& v) { e.string(v); }
};

template <>
struct Writer<std::nullptr_t> {
  static void write(Emitter& e, std::nullptr_t) { e.null(); }
};

template <>
struct Writer<bool> {
  static void write(Emitter& e, bool v) { e.boolean(v); }
};

template <>
struct Writer<double> {
  static void write(Emitter& e, double v) { e.floating(v); }
};

template <>
struct Writer<nlohmann::json> {
  static void write(Emitter& e, const nlohmann::json& v) { e.value(v); }
};

// Every integral type but bool, which has its own writer: signed ones go to integer and unsigned
// ones to unsigned_integer, so a std::uint16_t 7 is written through unsigned_integer.
template <std::integral I>
requires(!std::same_as<I, bool>) struct Writer<I> {
  static void write(Emitter& e, I v) {
    if constexpr (std::is_signed_v<I>) {
      e.integer(v);
    } else {
      e.unsigned_integer(v);
    }
  }
};

template <class T>
struct Writer<std::optional<T>> {
  static void write(Emitter& e, const std::optional<T>& v) {
    // An empty optional still writes a value, null, so the key the record writer put before it is
    // never left without one.
    if (v) {
      Writer<T>::write(e, *v);
    } else {
      e.null();
    }
  }
};

template <class T>
struct Writer<std::vector<T>> {
  static void write(Emitter& e, const std::vector<T>& v) {
    e.begin_array();
    for (const T& item : v) Writer<T>::write(e, item);
    e.end_array();
  }
};

template <Described T>
struct Writer<T> {
  static void write(Emitter& e, const T& v) {
    constexpr auto& desc = description<T>;
    e.begin_object();
    // Key then value for each field, in the order of the description's fields tuple, through a
    // comma fold.
    std::apply(
        [&](const auto&... field) {
          ((e.key(field.key),
            Writer<typename std::remove_cvref_t<decltype(field)>::member_type>::write(e, v.*field.member)),
           ...);
        },
        desc.fields);
    if constexpr (requires { desc.extra; }) {
      const nlohmann::json& extra = v.*desc.extra.member;
      // Extra keys are written only when the kept value is an object; null or any other kind adds
      // nothing, and the braces still close.
      if (extra.is_object()) {
        for (const auto& [key, value] : extra.items()) {
          e.key(key);
          e.value(value);
        }
      }
    }
    e.end_object();
  }
};

}  // namespace korvane::json::detail
