// The dashboard's three platform requests. Each follows the common answer rule; a body
// that cannot be read is an empty list for the timetable and the homework, and a Network
// error for the timeline.
#include "ent_client/dashboard_requests.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>

#include "ent_client/answer_rule.hpp"
#include "ent_client/client.hpp"
#include "ent_client/transport.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"

namespace korvane::ent_client {

using namespace std::chrono;
using local_time::format_date;
using local_time::format_date_time;
using local_time::LocalDays;
using local_time::LocalTime;
using local_time::to_local;

CourseWindow course_window(LocalTime now) {
  // Local times move on the calendar: 48 hours later is the same wall-clock time two days on.
  return {format_date_time(now), format_date_time(now + hours(48))};
}

std::string course_path(std::string_view structure_id, const CourseWindow& window) {
  return fmt::format("/edt/structures/{}/common/courses/{}/{}", structure_id, window.start, window.end);
}

std::string course_filter_body(std::string_view group_id, const CourseWindow& window) {
  // nlohmann's object keeps its keys in byte order, which is the order the platform expects.
  nlohmann::json filter = {
      {"crossDateFilter", false},
      {"endTime", window.end},
      {"groupExternalIds", nlohmann::json::array()},
      {"groupIds", nlohmann::json::array({std::string(group_id)})},
      {"groupNames", nlohmann::json::array()},
      {"startTime", window.start},
      {"teacherIds", nlohmann::json::array()},
      {"union", false},
  };
  return json::write_value(filter);
}

std::optional<Course> choose_next_course(std::vector<Course> courses, std::string_view now_text) {
  std::stable_sort(courses.begin(), courses.end(),
                   [](const Course& a, const Course& b) { return a.startDate < b.startDate; });
  // A course that has begun but not ended is still the next one.
  auto it = std::find_if(courses.begin(), courses.end(), [&](const Course& c) { return c.endDate >= now_text; });
  if (it == courses.end()) return std::nullopt;
  return std::move(*it);
}

std::string homework_path(LocalDays today, std::string_view structure_id) {
  return fmt::format("/diary/homeworks/own/{}/{}/{}", format_date(today), format_date(today + days(14)), structure_id);
}

void sort_homework(std::vector<Homework>& homework) {
  std::stable_sort(homework.begin(), homework.end(),
                   [](const Homework& a, const Homework& b) { return a.due_date < b.due_date; });
}

namespace {

// Sends one request and reads the body of a 2xx answer; the outer error is the request's
// own (path, transport, status), the inner one a body that could not be read. These requests
// only read, the timetable's POST included, so each goes over a kept-alive connection.
framework::Task<Result<Result<std::string>>> exchange(const EntClient& client, const char* method, url::Url address,
                                                      std::string_view failed_message,
                                                      const std::string* json_body = nullptr) {
  auto message = make_message(method, address);
  if (!message) co_return std::unexpected(message.error());
  reuse_connection(message->get());
  if (json_body) set_request_body(message->get(), "application/json", *json_body);
  auto sending = client.send_for_user(std::move(*message));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error());
  if (auto ok = check_status(answer->status, failed_message); !ok) co_return std::unexpected(ok.error());
  co_return co_await read_body(*answer);
}

}  // namespace

framework::Task<Result<Fetched<std::optional<Course>>>> EntClient::fetch_next_course(std::string structure_id,
                                                                                     std::string group_id) const {
  using Answer = Fetched<std::optional<Course>>;
  CourseWindow window = course_window(to_local(framework::clock().now()));
  auto address = url(course_path(structure_id, window));
  if (!address) co_return std::unexpected(address.error());
  std::string body = course_filter_body(group_id, window);
  auto answer = co_await exchange(*this, "POST", std::move(*address), kTimetableFailedMessage, &body);
  if (!answer) co_return std::unexpected(answer.error());
  if (!*answer) co_return Answer(std::nullopt, /*answered=*/false);
  auto courses = json::read<std::vector<Course>>(**answer);
  if (!courses) co_return Answer(std::nullopt, /*answered=*/false);
  co_return Answer(choose_next_course(std::move(*courses), window.start), /*answered=*/true);
}

framework::Task<Result<Fetched<std::vector<Homework>>>> EntClient::fetch_upcoming_homework(
    std::string structure_id) const {
  using Answer = Fetched<std::vector<Homework>>;
  LocalDays today = floor<days>(to_local(framework::clock().now()));
  auto address = url(homework_path(today, structure_id));
  if (!address) co_return std::unexpected(address.error());
  auto answer = co_await exchange(*this, "GET", std::move(*address), kHomeworkFailedMessage);
  if (!answer) co_return std::unexpected(answer.error());
  if (!*answer) co_return Answer({}, /*answered=*/false);
  auto homework = json::read<std::vector<Homework>>(**answer);
  if (!homework) co_return Answer({}, /*answered=*/false);
  sort_homework(*homework);
  co_return Answer(std::move(*homework), /*answered=*/true);
}

framework::Task<Result<std::vector<TimelineNotification>>> EntClient::recent_notifications(
    std::vector<std::string> types) const {
  auto address = url("/timeline/lastNotifications");
  if (!address) co_return std::unexpected(address.error());
  url::QueryPairs query{{"page", "0"}};
  for (auto& type : types) query.emplace_back("type", std::move(type));
  address->append_query_pairs(query);
  auto answer = co_await exchange(*this, "GET", std::move(*address), kTimelineFailedMessage);
  if (!answer) co_return std::unexpected(answer.error());
  if (!*answer) co_return std::unexpected(AppError::network(answer->error().text()));
  auto timeline = json::read<TimelineResponse>(**answer);
  if (!timeline) co_return std::unexpected(AppError::network(timeline.error().message));
  co_return std::move(timeline->results);
}

}  // namespace korvane::ent_client
