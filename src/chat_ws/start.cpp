#include "chat_ws/start.hpp"

#include "chat_ws/incoming_call.hpp"
#include "chat_ws/session_host.hpp"
#include "framework/app.hpp"
#include "session/state.hpp"

namespace korvane::chat_ws {

namespace {

framework::Task<void> announce_call(framework::AppHandle app, nlohmann::json frame, ReadLoopState state,
                                    session::Account owner) {
  auto call = incoming_call(frame, state.chat_user_id, state.room_labels);
  if (!call) co_return;
  framework::Task<void> announcing = announce(std::move(app), std::move(*call), std::move(owner));
  co_await std::move(announcing);
}

}  // namespace

framework::Task<void> start(framework::AppHandle app) {
  auto session = app->state<session::SessionState>();
  auto gateway = app->state<ChatGateway>();
  if (!session || !gateway) co_return;
  // The call that rings goes with the user who leaves.
  follow_sessions(app);
  // Lives as long as the task, which lives as long as the process.
  static SessionHost* host = new SessionHost(
      std::move(session), std::move(gateway),
      [app](std::string_view event, std::string payload) { app->emit(std::string(event), std::move(payload)); },
      [app](nlohmann::json frame, const ReadLoopState& state, session::Account owner) {
        return announce_call(app, std::move(frame), state, std::move(owner));
      });
  framework::Task<void> running = run_gateway(*host);
  co_await std::move(running);
}

}  // namespace korvane::chat_ws
