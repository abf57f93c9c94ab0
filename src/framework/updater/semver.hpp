// Semantic versions (MAJOR.MINOR.PATCH, an optional pre-release after "-" and
// build metadata after "+") and their precedence: build metadata never counts.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::framework::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;

  // Precedence order; versions differing only in build metadata are equivalent.
  std::weak_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// Parses a version; a leading "v" (as in release tags) is accepted.
std::optional<Version> parse_version(std::string_view text);

}  // namespace korvane::framework::updater
