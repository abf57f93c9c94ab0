// The table of room labels (tests/data/room_labels.json), which the page's tests read too: each
// case a room's `name` and `title` as the platform may send them (a key left out, null, empty, only
// white space) and the label that every screen, notification and the tray show for it.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace korvane::testing {

struct RoomLabelCase {
  std::string what;
  nlohmann::json room;  // {"_id":"r1"} with the case's `name` and `title` keys as they stand
  std::optional<std::string> name;
  std::optional<std::string> title;
  std::string label;
};

inline std::vector<RoomLabelCase> room_label_cases() {
  std::ifstream in(std::string(kSourceDir) + "/tests/data/room_labels.json");
  const auto table = nlohmann::json::parse(in);
  auto text = [](const nlohmann::json& c, const char* key) {
    return c.contains(key) && c[key].is_string() ? std::optional(c[key].get<std::string>()) : std::nullopt;
  };
  std::vector<RoomLabelCase> cases;
  for (const auto& c : table) {
    nlohmann::json room = {{"_id", "r1"}};
    for (const char* key : {"name", "title"})
      if (c.contains(key)) room[key] = c[key];
    cases.push_back({c["what"], room, text(c, "name"), text(c, "title"), c["label"]});
  }
  return cases;
}

}  // namespace korvane::testing
