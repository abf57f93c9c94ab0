// How a record tells the generic reader and writer what it looks like: its name,
// its fields in declaration order (JSON key, member, missing-key rule) and, for
// the records that carry the keys they do not name, the member that holds them.
//
// A record declares its description once, next to its type, as a function found
// by argument-dependent lookup:
//
//   struct ChatRoom {
//     std::string _id;
//     std::optional<std::string> title;
//     std::int64_t unread = 0;
//   };
//   constexpr auto describe(json::Tag<ChatRoom>) {
//     return json::record<ChatRoom>("ChatRoom",                     // "struct ChatRoom" in messages
//                                   json::required("_id", &ChatRoom::_id),
//                                   json::optional("title", &ChatRoom::title),
//                                   json::defaulted("unread", &ChatRoom::unread));
//   }
//
// Missing-key rules:
//   required  - the key must be there (object form) or the element must be there (array form).
//   defaulted - a missing key, or an array that ends before the field, gives the member's value
//               in a value-initialised record (its default member initialiser), or the value of
//               the function given as third argument: json::defaulted("start", &Q::start, &default_start).
//   optional  - the member is a std::optional: a missing key or null leaves it empty; in the array
//               form the element is still needed.
// json::extra(&UserInfo::extra) adds a nlohmann::json object that takes every key naming no field;
// such a record reads from an object only and writes those keys after its named ones, in ascending
// key order.
//
// Supported member types: std::string, bool, the integer types, double, nlohmann::json (any value),
// std::optional<T>, std::vector<T> and any described record.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace korvane::json {

// The argument of a record's `describe` function; it only selects the overload.
template <class T>
struct Tag {};

enum class Presence : unsigned char { required, defaulted, optional };

template <class Owner, class Member>
struct Field {
  using owner_type = Owner;
  using member_type = Member;

  std::string_view key;
  Member Owner::*member;
  Presence presence;
  // For `defaulted` fields with a default of their own; otherwise the value-initialised record's.
  Member (*make_default)() = nullptr;
};

template <class Owner>
struct Extra {
  nlohmann::json Owner::*member;
};

template <class T, class... Fields>
struct Record {
  using type = T;
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class T, class... Fields>
struct FlattenedRecord {
  using type = T;
  std::string_view name;
  Extra<T> extra;
  std::tuple<Fields...> fields;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> required(std::string_view key, Member Owner::*member) {
  return {key, member, Presence::required};
}

template <class Owner, class Member>
constexpr Field<Owner, Member> defaulted(std::string_view key, Member Owner::*member,
                                         Member (*make_default)() = nullptr) {
  return {key, member, Presence::defaulted, make_default};
}

template <class Owner, class Member>
constexpr Field<Owner, std::optional<Member>> optional(std::string_view key, std::optional<Member> Owner::*member) {
  return {key, member, Presence::optional};
}

template <class Owner>
constexpr Extra<Owner> extra(nlohmann::json Owner::*member) {
  return {member};
}

// A record read from an object or from an array of its fields in order.
template <class T, class... Fields>
constexpr Record<T, Fields...> record(std::string_view name, Fields... fields) {
  static_assert((std::is_same_v<typename Fields::owner_type, T> && ...), "every field must be a member of the record");
  return {name, std::tuple<Fields...>{fields...}};
}

// A record whose unnamed keys go to `extra`; read from an object only.
template <class T, class... Fields>
constexpr FlattenedRecord<T, Fields...> record(std::string_view name, Extra<T> extra, Fields... fields) {
  static_assert((std::is_same_v<typename Fields::owner_type, T> && ...), "every field must be a member of the record");
  return {name, extra, std::tuple<Fields...>{fields...}};
}

// A type is a record when its description can be found.
template <class T>
concept Described = requires {
  describe(Tag<T>{});
};

template <class T>
inline constexpr auto description = describe(Tag<T>{});

}  // namespace korvane::json
