/*
 * Tests the dashboard request helpers. The course window is built from a wall-clock time, and that
 * same window then feeds both the timetable path and the JSON filter body. choose_next_course
 * picks one course from a list by comparing date texts, and the homework tests cover the request
 * path and sort_homework. The local and course helpers only build inputs.
 */
#include "ent_client/dashboard_requests.hpp"

#include <gtest/gtest.h>

namespace korvane::ent_client {
namespace {

using namespace std::chrono;

// Builds a wall-clock time: the date becomes local_days and the time of day is added as durations,
// so local(2025, 3, 10, 8, 15, 30) is 08:15:30 on the 10th.
local_time::LocalTime local(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(CourseRequest, WindowPathAndFilterBody) {
  // The end is the start plus two days at the same time of day, so the 10th at 08:15:30 gives the
  // 12th at 08:15:30. Starting on 28 February 2024, the leap day counts as one of the two days, so
  // the end falls on 1 March.
  CourseWindow window = course_window(local(2025, 3, 10, 8, 15, 30));
  EXPECT_EQ(window.start, "2025-03-10T08:15:30");
  EXPECT_EQ(window.end, "2025-03-12T08:15:30");
  EXPECT_EQ(course_path("S1", window), "/edt/structures/S1/common/courses/2025-03-10T08:15:30/2025-03-12T08:15:30");
  // Only groupIds carries the group, the other lists stay empty and both flags are false; the keys
  // come out in ascending byte order.
  EXPECT_EQ(course_filter_body("G1", window),
            R"({"crossDateFilter":false,"endTime":"2025-03-12T08:15:30","groupExternalIds":[],"groupIds":["G1"],)"
            R"("groupNames":[],"startTime":"2025-03-10T08:15:30","teacherIds":[],"union":false})");
  // Wall-clock days: the end keeps the time of day across a month's end.
  EXPECT_EQ(course_window(local(2024, 2, 28, 23, 59, 59)).end, "2024-03-01T23:59:59");
}

// An empty subject stands for no subject; the room and teacher lists stay empty.
Course course(std::string start, std::string end, std::string subject = "") {
  return Course{subject.empty() ? std::nullopt : std::optional(subject), {}, std::move(start), std::move(end), {}};
}

TEST(CourseRequest, NextCourseChoice) {
  std::vector<Course> two{course("2025-03-10T09:00:00", "2025-03-10T10:00:00", "second"),
                          course("2025-03-10T08:00:00", "2025-03-10T09:00:00", "first")};
  struct Case {
    const char* now;
    const char* subject;  // nullptr: none
  };
  // The list is not in start order. At 07:00 and at 08:30 the earliest start wins. At 09:00 the
  // first course still counts, because a course ending exactly now has not ended. One second later
  // only the second course remains, and after 10:00 none does.
  for (const Case& c : {Case{"2025-03-10T07:00:00", "first"}, Case{"2025-03-10T08:30:00", "first"},
                        Case{"2025-03-10T09:00:00", "first"}, Case{"2025-03-10T09:00:01", "second"},
                        Case{"2025-03-10T10:00:01", nullptr}}) {
    auto next = choose_next_course(two, c.now);
    if (!c.subject) {
      EXPECT_FALSE(next) << c.now;
      continue;
    }
    ASSERT_TRUE(next) << c.now;
    EXPECT_EQ(next->subjectId, c.subject) << c.now;
  }
  // Equal starts keep the platform's order; texts compare byte by byte.
  std::vector<Course> same{course("2025-03-10T08:00:00", "2025-03-10T08:30:00", "a"),
                           course("2025-03-10T08:00:00", "2025-03-10T09:00:00", "b"),
                           course("2025-03-10T08:00:00", "2025-03-10T09:00:00", "c")};
  // At 08:45 course "a" has ended; "b" and "c" start together, and the one earlier in the list
  // wins.
  EXPECT_EQ(choose_next_course(same, "2025-03-10T08:45:00")->subjectId, "b");
  // The end "09:00:00.000Z" sorts after "09:00:00" as text, since it shares that prefix and is
  // longer, so this course has not ended yet.
  EXPECT_EQ(choose_next_course({course("2025-03-10T08:00:00", "2025-03-10T09:00:00.000Z", "z")}, "2025-03-10T09:00:00")
                ->subjectId,
            "z");
  EXPECT_FALSE(choose_next_course({}, "2025-03-10T09:00:00"));
}

TEST(HomeworkRequest, PathAndStableOrder) {
  // The range runs fourteen days from the given day, 25 January to 8 February, and the structure
  // id ends the path.
  EXPECT_EQ(homework_path(local_days{year{2025} / 1 / 25}, "S1"), "/diary/homeworks/own/2025-01-25/2025-02-08/S1");
  std::vector<Homework> items{{1, {}, "2025-03-12", "", {}, false},
                              {2, {}, "2025-03-11", "", {}, false},
                              {3, {}, "2025-03-12", "", {}, false},
                              {4, {}, "2025-03-11", "", {}, false}};
  sort_homework(items);
  std::vector<std::int64_t> ids;
  for (const auto& h : items) ids.push_back(h.id);
  // Due dates on the 11th come before the 12th, and within one date the input order stays: 2
  // before 4, 1 before 3.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 4, 1, 3}));
}

}  // namespace
}  // namespace korvane::ent_client
