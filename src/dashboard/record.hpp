// The dashboard: one snapshot of what the home screen shows. It is the answer of
// `get_dashboard` and the payload of "dashboard-updated", written compact with its four
// keys in this order; it is never read back. Beside it, the builder tells which of its
// sections failed (Built), which only the poller reads.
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

// One flag for each section of a dashboard, named as its field.
struct Sections {
  bool next_course = false;
  bool homework = false;
  bool notifications = false;
  bool chat_rooms = false;

  bool operator==(const Sections&) const = default;
};

// A build's answer: the dashboard, and the sections that failed: a transport failure, any status
// that is not the section's answer (the client reads a 503 on the room list as an empty list), a
// body that cannot be read or parsed (a maintenance page, a body cut short). Such a section is
// empty in the dashboard, as one that the platform answered empty; a section whose data the
// platform sent (an empty list included) or that was not asked for (the profile lacks its ids)
// has not failed.
struct Built {
  Dashboard dashboard;
  Sections failed{};
};

}  // namespace korvane::dashboard
