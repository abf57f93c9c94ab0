// The failure of a JSON read: one display text, position included.
#pragma once

#include <string>

namespace korvane::json {

struct Error {
  // E.g. "missing field `_id` at line 1 column 2"; values read from a parsed tree carry no position.
  std::string message;
  bool operator==(const Error&) const = default;
};

}  // namespace korvane::json
