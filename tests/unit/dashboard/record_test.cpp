/*
 * Checks the JSON text written for the dashboard record. It must be compact, with members in
 * declaration order, null for an empty optional, an empty array for an empty list, and one failure
 * flag per section. A second, filled record shows the nested course, homework, notification and
 * chat-room objects, each with its own key spelling. A notification's extra members are appended
 * after its four fixed keys.
 */
#include "dashboard/record.hpp"

#include <gtest/gtest.h>

#include "json/record.hpp"

namespace korvane::dashboard {
namespace {

TEST(DashboardJson, CompactInDeclarationOrder) {
  EXPECT_EQ(json::write(Dashboard{}),
            R"({"next_course":null,"homework":[],"notifications":[],"chat_rooms":[],)"
            R"("failed":{"next_course":false,"homework":false,"notifications":false,"chat_rooms":false}})");

  Dashboard d;
  d.next_course = ent_client::Course{"MATHS", {"B12"}, "2025-03-10T08:00:00", "2025-03-10T09:00:00", {}};
  d.homework.push_back({7, std::nullopt, "2025-03-11", "<p>Lire</p>", std::nullopt, true});
  ent_client::TimelineNotification n;
  n.type = "NEWS";
  // These extra members come out after the fixed "date" key, in the order given here.
  n.extra = {{"_id", "t1"}, {"a", 1}};
  d.notifications.push_back(n);
  d.chat_rooms.push_back({"r1", "group", std::nullopt, "3e B", 5, 2});
  // Designated initialisers leave the unnamed flags false, so only the first and last failure
  // flags are true in the text.
  d.failed = {.next_course = true, .chat_rooms = true};
  EXPECT_EQ(json::write(d),
            R"({"next_course":{"subjectId":"MATHS","roomLabels":["B12"],"startDate":"2025-03-10T08:00:00",)"
            R"("endDate":"2025-03-10T09:00:00","teacherIds":[]},)"
            R"("homework":[{"id":7,"subject_id":null,"due_date":"2025-03-11","description":"<p>Lire</p>",)"
            R"("color":null,"is_published":true}],)"
            R"("notifications":[{"type":"NEWS","event-type":null,"message":null,"date":null,"_id":"t1","a":1}],)"
            R"("chat_rooms":[{"_id":"r1","type":"group","title":null,"name":"3e B","lastMessageAt":5,"unread":2}],)"
            R"("failed":{"next_course":true,"homework":false,"notifications":false,"chat_rooms":true}})");
}

}  // namespace
}  // namespace korvane::dashboard
