// The dashboard: one snapshot of what the home screen shows. It is the answer of
// `get_dashboard` and the payload of "dashboard-updated", written compact with its four
// keys in this order; it is never read back.
#pragma once

#include <optional>
#include <vector>

#include "ent_client/records.hpp"
#include "json/describe.hpp"

namespace korvane::dashboard {

struct Dashboard {
  std::optional<ent_client::Course> next_course;
  std::vector<ent_client::Homework> homework;
  std::vector<ent_client::TimelineNotification> notifications;
  std::vector<ent_client::ChatRoom> chat_rooms;

  bool operator==(const Dashboard&) const = default;
};

constexpr auto describe(json::Tag<Dashboard>) {
  return json::record<Dashboard>("Dashboard",  //
                                 json::optional("next_course", &Dashboard::next_course),
                                 json::defaulted("homework", &Dashboard::homework),
                                 json::defaulted("notifications", &Dashboard::notifications),
                                 json::defaulted("chat_rooms", &Dashboard::chat_rooms));
}

}  // namespace korvane::dashboard
