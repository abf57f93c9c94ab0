// The dashboard: one snapshot of what the home screen shows, and which of its sections could not be
// had. It is the answer of `get_dashboard` and the payload of "dashboard-updated", written compact
// with its five keys in this order; it is never read back.
#pragma once

#include <optional>
#include <vector>

#include "ent_client/records.hpp"
#include "json/describe.hpp"

namespace korvane::dashboard {

// One flag for each section of a dashboard, named as its field.
struct Sections {
  bool next_course = false;
  bool homework = false;
  bool notifications = false;
  bool chat_rooms = false;

  bool operator==(const Sections&) const = default;
};

constexpr auto describe(json::Tag<Sections>) {
  return json::record<Sections>("Sections",  //
                                json::defaulted("next_course", &Sections::next_course),
                                json::defaulted("homework", &Sections::homework),
                                json::defaulted("notifications", &Sections::notifications),
                                json::defaulted("chat_rooms", &Sections::chat_rooms));
}

struct Dashboard {
  std::optional<ent_client::Course> next_course;
  std::vector<ent_client::Homework> homework;
  std::vector<ent_client::TimelineNotification> notifications;
  std::vector<ent_client::ChatRoom> chat_rooms;
  // The sections that could not be had: a transport failure, any status that is not the section's
  // answer (the client reads a 503 on the room list as an empty list), a body that cannot be read
  // or parsed (a maintenance page, a body cut short). Such a section is empty above, as one that
  // the platform answered empty, and only this tells them apart: the page keeps what it showed of
  // it, the poller leaves its memory of it as it was. A section whose data the platform sent (an
  // empty list included) or that was not asked for (the profile lacks its ids) has not failed.
  Sections failed{};

  bool operator==(const Dashboard&) const = default;
};

constexpr auto describe(json::Tag<Dashboard>) {
  return json::record<Dashboard>("Dashboard",  //
                                 json::optional("next_course", &Dashboard::next_course),
                                 json::defaulted("homework", &Dashboard::homework),
                                 json::defaulted("notifications", &Dashboard::notifications),
                                 json::defaulted("chat_rooms", &Dashboard::chat_rooms),
                                 json::defaulted("failed", &Dashboard::failed));
}

}  // namespace korvane::dashboard
