#include "dashboard/builder.hpp"

#include <utility>

namespace korvane::dashboard {

framework::Task<Result<Built>> build_dashboard(const session::SessionState& state) {
  // One reading: the client and the profile are of the same session.
  auto session = state.reading();
  if (!session) co_return std::unexpected(AppError::not_authenticated());
  auto& client = session->client;
  auto structure_id = session->info.user.structure_id();
  auto group_id = session->info.user.group_id();
  // Once the session has ended or been replaced, what its requests bring belongs to nobody here.
  auto ended = [&] { return state.generation() != session->generation; };

  // Strictly one after the other, and every failure only empties its own section and marks it
  // failed: a 401 here leaves the session alone.
  Built built;
  Dashboard& dashboard = built.dashboard;
  if (structure_id && group_id) {
    auto asking = client.next_course(*structure_id, *group_id);
    auto course = co_await std::move(asking);
    if (ended()) co_return std::unexpected(AppError::not_authenticated());
    if (course) dashboard.next_course = std::move(*course);
    built.failed.next_course = !course;
  }
  if (structure_id) {
    auto asking = client.upcoming_homework(*structure_id);
    auto homework = co_await std::move(asking);
    if (ended()) co_return std::unexpected(AppError::not_authenticated());
    if (homework) dashboard.homework = std::move(*homework);
    built.failed.homework = !homework;
  }
  auto asking_timeline = client.recent_notifications({});
  auto notifications = co_await std::move(asking_timeline);
  if (ended()) co_return std::unexpected(AppError::not_authenticated());
  if (notifications) dashboard.notifications = std::move(*notifications);
  built.failed.notifications = !notifications;
  auto asking_rooms = client.chat_rooms();
  auto rooms = co_await std::move(asking_rooms);
  if (ended()) co_return std::unexpected(AppError::not_authenticated());
  if (rooms) dashboard.chat_rooms = std::move(*rooms);
  built.failed.chat_rooms = !rooms;
  co_return std::move(built);
}

}  // namespace korvane::dashboard
