#include "dashboard/builder.hpp"

#include <utility>

namespace korvane::dashboard {

framework::Task<Result<Dashboard>> build_dashboard(const session::SessionState& state) {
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
  Dashboard dashboard;
  // A section fails with its request, and also when its answer was not its data: an error
  // status or a body that the client reads as an empty section all the same.
  auto take = [](auto& fetched, auto& section) {
    if (fetched) section = std::move(fetched->value);
    return !fetched || !fetched->answered;
  };
  if (structure_id && group_id) {
    auto asking = client.fetch_next_course(*structure_id, *group_id);
    auto course = co_await std::move(asking);
    if (ended()) co_return std::unexpected(AppError::not_authenticated());
    dashboard.failed.next_course = take(course, dashboard.next_course);
  }
  if (structure_id) {
    auto asking = client.fetch_upcoming_homework(*structure_id);
    auto homework = co_await std::move(asking);
    if (ended()) co_return std::unexpected(AppError::not_authenticated());
    dashboard.failed.homework = take(homework, dashboard.homework);
  }
  // The timeline reads every answer that is not its data as an error already.
  auto asking_timeline = client.recent_notifications({});
  auto notifications = co_await std::move(asking_timeline);
  if (ended()) co_return std::unexpected(AppError::not_authenticated());
  if (notifications) dashboard.notifications = std::move(*notifications);
  dashboard.failed.notifications = !notifications;
  auto asking_rooms = client.fetch_chat_rooms();
  auto rooms = co_await std::move(asking_rooms);
  if (ended()) co_return std::unexpected(AppError::not_authenticated());
  dashboard.failed.chat_rooms = take(rooms, dashboard.chat_rooms);
  co_return std::move(dashboard);
}

}  // namespace korvane::dashboard
