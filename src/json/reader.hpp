// The generic reader: one reader per value type, and one for every described record,
// walking the tokens of a Tape. A record reads from an object (keys in any order, unknown
// keys skipped or kept in `extra`, a key given twice fails) or, unless it keeps extra keys,
// from an array of its fields in declaration order.
#pragma once

#include <fmt/format.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/describe.hpp"
#include "json/error.hpp"
#include "json/tape.hpp"

namespace korvane::json::detail {

template <class T>
struct Reader;

template <>
struct Reader<std::string> {
  static bool read(Cursor& c, std::string& out);
};

template <>
struct Reader<bool> {
  static bool read(Cursor& c, bool& out);
};

template <>
struct Reader<double> {
  static bool read(Cursor& c, double& out);
};

template <>
struct Reader<nlohmann::json> {
  static bool read(Cursor& c, nlohmann::json& out);
};

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// An integer is a number written without fraction and exponent, inside the type's range;
// 1.0 and 1e3 are numbers of another kind.
template <std::integral I>
requires(!std::same_as<I, bool>) struct Reader<I> {
  static bool read(Cursor& c, I& out) {
    const Token& t = c.peek();
    if (t.kind == TokenKind::unsigned_integer) {
      if (t.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return c.invalid_value(t, integer_name<I>());
      out = static_cast<I>(t.unsigned_integer);
    } else if (t.kind == TokenKind::integer) {
      if constexpr (std::is_unsigned_v<I>) {
        if (t.integer < 0) return c.invalid_value(t, integer_name<I>());
      } else {
        if (t.integer < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
          return c.invalid_value(t, integer_name<I>());
      }
      out = static_cast<I>(t.integer);
    } else {
      return c.invalid_type(t, integer_name<I>());
    }
    c.next();
    return true;
  }
};

template <class T>
struct Reader<std::optional<T>> {
  static bool read(Cursor& c, std::optional<T>& out) {
    if (c.peek().kind == TokenKind::null) {
      c.next();
      out.reset();
      return true;
    }
    T value{};
    if (!Reader<T>::read(c, value)) return false;
    out = std::move(value);
    return true;
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static bool read(Cursor& c, std::vector<T>& out) {
    const Token& open = c.peek();
    if (open.kind != TokenKind::begin_array) return c.invalid_type(open, "a sequence");
    c.next();
    if (!c.enter(open)) return false;
    out.clear();
    while (c.peek().kind != TokenKind::end_array) {
      if (!Reader<T>::read(c, out.emplace_back())) return false;
    }
    c.next();
    c.leave();
    return true;
  }
};

// --- records -----------------------------------------------------------------------------

template <class Desc>
constexpr bool has_extra = requires(const Desc& d) {
  d.extra;
};

template <class Desc>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(std::declval<Desc>().fields)>>;

template <class T>
const T& value_initialised() {
  static const T prototype{};
  return prototype;
}

// Gives a field that was not read the value of its missing-key rule.
template <class T, class F>
void take_default(const F& field, T& out) {
  if (field.presence == Presence::optional) {
    out.*field.member = {};
  } else if (field.make_default != nullptr) {
    out.*field.member = field.make_default();
  } else {
    out.*field.member = value_initialised<T>().*field.member;
  }
}

template <class T>
std::string struct_name() {
  return fmt::format("struct {}", description<T>.name);
}

// Calls fn(index, field) for each field in declaration order while it answers true.
template <class T, class Fn>
bool each_field(Fn&& fn) {
  constexpr auto& desc = description<T>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return (fn(I, std::get<I>(desc.fields)) && ...); }
  (std::make_index_sequence<field_count<decltype(desc)>>{});
}

template <class T, class F>
bool read_member(Cursor& c, T& out, const F& field) {
  return Reader<typename F::member_type>::read(c, out.*field.member);
}

template <class T>
bool read_object_form(Cursor& c, T& out) {
  using Desc = std::remove_cvref_t<decltype(description<T>)>;
  std::array<bool, field_count<Desc>> seen{};
  nlohmann::json extra = nlohmann::json::object();

  for (;;) {
    const Token& key = c.next();
    if (key.kind == TokenKind::error) return c.fail_token(key);
    if (key.kind == TokenKind::end_object) break;

    // Keys compare byte for byte, so case matters and no alias exists.
    bool known = false;
    const bool ok = each_field<T>([&](std::size_t i, const auto& field) {
      if (field.key != c.text(key)) return true;
      known = true;
      if (seen[i]) return c.fail_at_end_of(fmt::format("duplicate field `{}`", c.text(key)), key);
      seen[i] = true;
      return read_member(c, out, field);
    });
    if (!ok) return false;
    if (known) continue;
    if constexpr (has_extra<Desc>) {
      // A key given twice outside the named ones keeps its last value.
      nlohmann::json value;
      if (!Reader<nlohmann::json>::read(c, value)) return false;
      extra[std::string(c.text(key))] = std::move(value);
    } else if (!c.skip_value()) {
      return false;
    }
  }

  // Missing keys are judged once the object is closed, in declaration order.
  const Token& close = c.peek_back();
  const bool ok = each_field<T>([&](std::size_t i, const auto& field) {
    if (seen[i]) return true;
    if (field.presence == Presence::required)
      return c.fail_at_end_of(fmt::format("missing field `{}`", field.key), close);
    take_default(field, out);
    return true;
  });
  if (!ok) return false;
  if constexpr (has_extra<Desc>) out.*description<T>.extra.member = std::move(extra);
  return true;
}

template <class T>
bool read_array_form(Cursor& c, T& out) {
  constexpr std::size_t n = field_count<decltype(description<T>)>;
  const bool ok = each_field<T>([&](std::size_t i, const auto& field) {
    if (c.peek().kind != TokenKind::end_array) return read_member(c, out, field);
    // The array ended before this field: only a field with a default may be left off.
    if (field.presence == Presence::defaulted) {
      take_default(field, out);
      return true;
    }
    const Token& close = c.next();
    return c.fail_at_end_of(
        fmt::format("invalid length {}, expected {} with {} element{}", i, struct_name<T>(), n, n == 1 ? "" : "s"),
        close);
  });
  if (!ok) return false;
  if (c.peek().kind != TokenKind::end_array) return c.fail_array_too_long(n);
  c.next();
  return true;
}

template <Described T>
struct Reader<T> {
  static bool read(Cursor& c, T& out) {
    const Token& open = c.peek();
    const bool object = open.kind == TokenKind::begin_object;
    constexpr bool array_form = !has_extra<std::remove_cvref_t<decltype(description<T>)>>;
    if (!object && !(array_form && open.kind == TokenKind::begin_array)) return c.invalid_type(open, struct_name<T>());
    c.next();
    if (!c.enter(open)) return false;
    bool ok = false;
    if (object) {
      ok = read_object_form(c, out);
    } else if constexpr (array_form) {
      ok = read_array_form(c, out);
    }
    if (!ok) return false;
    c.leave();
    return true;
  }
};

template <class T>
std::expected<T, Error> read_whole(const Tape& tape) {
  Cursor c(tape);
  T value{};
  if (!Reader<T>::read(c, value) || !c.finish()) return std::unexpected(*c.error());
  return value;
}

}  // namespace korvane::json::detail
