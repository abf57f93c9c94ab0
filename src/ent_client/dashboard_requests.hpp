// The pure pieces of the dashboard's platform requests (EntClient::fetch_next_course,
// fetch_upcoming_homework, recent_notifications): the paths, the course filter, the choice of
// the next course and the order of the homework. Dates and times are local wall-clock
// texts compared byte by byte, exactly as the platform writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ent_client/records.hpp"
#include "local_time/local_time.hpp"

namespace korvane::ent_client {

inline constexpr std::string_view kTimetableFailedMessage = "Impossible de récupérer l'emploi du temps";
inline constexpr std::string_view kHomeworkFailedMessage = "Impossible de récupérer les devoirs";
inline constexpr std::string_view kTimelineFailedMessage = "Impossible de récupérer les notifications";

// The timetable window: now and 48 hours later on the wall clock.
struct CourseWindow {
  std::string start;
  std::string end;
};
CourseWindow course_window(local_time::LocalTime now);

// "/edt/structures/{structure}/common/courses/{start}/{end}", the texts inserted as they are.
std::string course_path(std::string_view structure_id, const CourseWindow& window);
// The timetable request's JSON body, compact, keys in byte order.
std::string course_filter_body(std::string_view group_id, const CourseWindow& window);
// The first course, by `startDate` (stable), whose `endDate` is not before `now_text`.
std::optional<Course> choose_next_course(std::vector<Course> courses, std::string_view now_text);

// "/diary/homeworks/own/{today}/{today + 14 days}/{structure}".
std::string homework_path(local_time::LocalDays today, std::string_view structure_id);
// Sorted by `due_date` as text, equal dates keeping the platform's order.
void sort_homework(std::vector<Homework>& homework);

}  // namespace korvane::ent_client
