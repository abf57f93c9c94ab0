// Small records that exercise every missing-key rule, nesting and extra keys, so the
// reader's behaviours can be checked apart from any platform record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "json/describe.hpp"

namespace korvane::json::fixture {

// Supplies the default for Sample::start when a read leaves start out; a Sample built in code
// keeps an empty start.
inline std::string default_start() { return "22:00"; }

// Lengths of the array form: 2 (id, note) to 5.
struct Sample {
  std::string id;
  std::optional<std::string> note;
  std::int64_t count = 7;
  std::vector<std::string> tags;
  std::string start;

  bool operator==(const Sample&) const = default;
};

// Field order here fixes both the key order of the written record and the element order of the
// array form. id is the only field with no fallback of any kind.
constexpr auto describe(Tag<Sample>) {
  return record<Sample>("Sample", required("id", &Sample::id), optional("note", &Sample::note),
                        defaulted("count", &Sample::count), defaulted("tags", &Sample::tags),
                        defaulted("start", &Sample::start, &default_start));
}

struct Switches {
  bool on = true;
  bool off = false;

  bool operator==(const Switches&) const = default;
};

constexpr auto describe(Tag<Switches>) {
  return record<Switches>("Switches", defaulted("on", &Switches::on), defaulted("off", &Switches::off));
}

struct Nested {
  Switches switches;
  std::optional<Sample> sample;
  std::uint64_t interval = 120;

  bool operator==(const Nested&) const = default;
};

// switches is defaulted as a whole, so an absent switches takes the initialisers of Switches.
constexpr auto describe(Tag<Nested>) {
  return record<Nested>("Nested", defaulted("switches", &Nested::switches), optional("sample", &Nested::sample),
                        defaulted("interval", &Nested::interval));
}

struct Open {
  std::string id;
  std::optional<nlohmann::json> date;
  nlohmann::json extra = nlohmann::json::object();

  bool operator==(const Open&) const = default;
};

// extra collects every key not named by the other fields. It is listed first but written after the
// named keys, in ascending order.
constexpr auto describe(Tag<Open>) {
  return record<Open>("Open", extra(&Open::extra), required("id", &Open::id), optional("date", &Open::date));
}

}  // namespace korvane::json::fixture
