#include "ent_client/records.hpp"

#include <initializer_list>
#include <string_view>

namespace korvane::ent_client {

namespace {

// The first key whose value is a text, or a non-empty list starting with a text.
std::optional<std::string> first_text(const nlohmann::json& extra, std::initializer_list<std::string_view> keys) {
  if (!extra.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    const auto it = extra.find(key);
    if (it == extra.end()) continue;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_array() && !it->empty() && it->front().is_string()) return it->front().get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UserInfo::structure_id() const { return first_text(extra, {"structureIds", "structures"}); }

std::optional<std::string> UserInfo::group_id() const {
  return first_text(extra, {"classId", "groupsIds", "groupIds"});
}

}  // namespace korvane::ent_client
