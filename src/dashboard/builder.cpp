#include "dashboard/builder.hpp"

namespace korvane::dashboard {

framework::Task<Result<Dashboard>> build_dashboard(const session::SessionState& state) {
  auto client = state.client();
  if (!client) co_return std::unexpected(client.error());
  auto session = state.current();
  if (!session) co_return std::unexpected(AppError::not_authenticated());
  auto structure_id = session->user.structure_id();
  auto group_id = session->user.group_id();

  // Strictly one after the other, and every failure only empties its own section: a 401
  // here leaves the session alone.
  Dashboard dashboard;
  if (structure_id && group_id) {
    auto course = co_await client->next_course(*structure_id, *group_id);
    if (course) dashboard.next_course = std::move(*course);
  }
  if (structure_id) {
    auto homework = co_await client->upcoming_homework(*structure_id);
    if (homework) dashboard.homework = std::move(*homework);
  }
  auto notifications = co_await client->recent_notifications({});
  if (notifications) dashboard.notifications = std::move(*notifications);
  auto rooms = co_await client->chat_rooms();
  if (rooms) dashboard.chat_rooms = std::move(*rooms);
  co_return dashboard;
}

}  // namespace korvane::dashboard
